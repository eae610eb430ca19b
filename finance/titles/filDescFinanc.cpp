/*
 * Shows and edits the discounts of one title, its own by kind (TGFDFA) and those placed on notes
 * (TGFDFN). AplicaDescontos stores the title's data, opens its rows, proposes contracted discounts
 * when there are none and runs the dialog. The title's rows wait as cached updates until OK, while
 * the notes' rows are written as they are posted, inside tr_, which the first change opens. OK
 * compares both sides, applies the cache, updates the title's total, checks the release limit and
 * commits; Cancel drops the cache and rolls back.
 */
#include "finance/titles/filDescFinanc.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/montaWhere.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace descontosFinanceiros {

// Assigns a column the user may not type.
// The captions of the notes page's columns.
void Rotulos(db::DataSet& d) {
  static const QList<QPair<const char*, const char*>> rotulos = {
      {"NUNOTA", "Nro. Único"},    {"NUMNOTA", "Nro. Nota"},     {"SERIENOTA", "Série"},     {"CODPARC", "Parceiro"},
      {"NOMEPARC", "Nome Parceiro"}, {"CODTIPOPER", "TOP"},      {"DESCROPER", "Descrição TOP"}, {"VLRNOTA", "Vlr. Nota"},
      {"DTNEG", "Dt. Negociação"}, {"NUFIN", "Nro. Único Fin."}, {"CODDESC", "Cód.Desconto"}, {"VLRDESC", "Vlr. Desconto"},
      {"CODUSU", "Usuário"},       {"DTALTER", "Dt. Alteração"}};
  // Columns the dataset lacks are passed over, so one list serves both the notes and their
  // discounts.
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

void PoeCampo(db::DataSet& d, const char* campo, const QVariant& valor) {
  db::Field& f = d.FieldByName(QLatin1String(campo));
  // Lets code fill a column locked for typing. The former state is put back, not simply true,
  // because CODDESC is open while a row is being inserted.
  const bool somenteLeitura = f.ReadOnly;
  f.ReadOnly = false;
  f.SetValue(valor);
  f.ReadOnly = somenteLeitura;
}

// Works from the partner and date stored in TGFFIN, so a title not found there gets no proposal. A
// contract with a percentage gives that share of vlrDesdob: 2.5 of 1,000.00 is 25.00. One without
// gives its fixed value less what the partner's other titles in the same period already took:
// 500.00 with 120.00 used leaves 380.00.
QList<TProposta> Propostas(db::Connection& c, qint64 nuFin, Decimal vlrDesdob) {
  db::Query t(nullptr, &c);
  t.SQL = {QStringLiteral("SELECT CODPARC, DTNEG FROM TGFFIN WHERE NUFIN = :NUFIN")};
  t.ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  t.Open();
  if (t.IsEmpty()) return {};
  const qint64 codParc = t.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const QDate dtNeg = t.FieldByName(QStringLiteral("DTNEG")).Value().toDate();
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT DFP.CODDESC, DFI.DESCRDESC, DFP.DTINICIO, DFP.DTFIM, DFP.PERCDESC, DFP.VLRDESC"
                          " FROM TGFDFP DFP LEFT JOIN TGFDFI DFI ON DFI.CODDESC = DFP.CODDESC"
                          " WHERE DFP.CODPARC = :CODPARC AND DFP.DTINICIO <= :DTNEG AND DFP.DTFIM >= :DTNEG"
                          " ORDER BY DFP.CODDESC, DFP.DTINICIO DESC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
  // The start of the day, so that a title negotiated on the contract's last day still meets DTFIM
  // >= :DTNEG when DTFIM is kept at midnight.
  q.ParamByName(QStringLiteral("DTNEG")).SetAsDateTime(os::FromQDateTime(dtNeg.startOfDay()));
  q.Open();
  // The title itself is left out of the sum, otherwise its own discounts would lower the amount
  // proposed for it.
  db::Query soma(nullptr, &c);
  soma.SQL = {QStringLiteral("SELECT SUM(DFA.VLRDESC) AS TOTALAPLICADO FROM TGFDFA DFA, TGFFIN FIN"
                             " WHERE FIN.NUFIN = DFA.NUFIN AND FIN.NUFIN <> :NUFIN AND FIN.CODPARC = :CODPARC"
                             " AND FIN.DTNEG >= :DTINICIO AND FIN.DTNEG <= :DTFIM AND DFA.CODDESC = :CODDESC")};
  QList<TProposta> r;
  for (; !q.Eof(); q.Next()) {
    // The query's order makes the check below work: rows of one kind are adjacent and the latest
    // DTINICIO comes first, so comparing with the last proposal is enough. A change to ORDER BY
    // would break it.
    const qint64 cod = q.FieldByName(QStringLiteral("CODDESC")).AsInteger();
    // Of several periods of one kind, the one that started last.
    if (!r.isEmpty() && r.last().CodDesc == cod) continue;
    TProposta p;
    p.CodDesc = cod;
    p.DescrDesc = q.FieldByName(QStringLiteral("DESCRDESC")).AsString();
    const Decimal perc = Decimal::De(q.FieldByName(QStringLiteral("PERCDESC")).AsFloat());
    if (!perc.Zero()) {
      p.Contratado = vlrDesdob.Percentual(perc).Arredonda(2);
    } else {
      // One query object is reused for all kinds; it is closed so that the new period and kind
      // take effect.
      soma.Close();
      soma.ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
      soma.ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
      soma.ParamByName(QStringLiteral("DTINICIO")).SetValue(q.FieldByName(QStringLiteral("DTINICIO")).Value());
      soma.ParamByName(QStringLiteral("DTFIM")).SetValue(q.FieldByName(QStringLiteral("DTFIM")).Value());
      soma.ParamByName(QStringLiteral("CODDESC")).SetValue(cod);
      soma.Open();
      const Decimal usado = Decimal::De(soma.FieldByName(QStringLiteral("TOTALAPLICADO")).AsFloat());
      p.Contratado = (Decimal::De(q.FieldByName(QStringLiteral("VLRDESC")).AsFloat()) - usado).Arredonda(2);
    }
    r << p;
  }
  return r;
}

void ConfereDescontosNotas(const QMap<qint64, Decimal>& aplicados, const QMap<qint64, Decimal>& notas) {
  // The sides must agree only for kinds the notes carry. Applied {1: 50.00, 2: 10.00} with notes
  // {1: 50.00} passes, since kind 2 may be on no note; notes {1: 49.99} raise. The comparison is
  // exact, so both maps must hold amounts rounded alike.
  for (auto it = aplicados.cbegin(); it != aplicados.cend(); ++it)
    if (notas.contains(it.key()) && notas.value(it.key()) != it.value())
      throw Exception(QStringLiteral("Código de Desconto: %1\n\rSoma dos descontos das notas é diferente do valor informado no "
                                     "financeiro.")
                          .arg(it.key()));
  // The first loop cannot see a kind that exists in the notes alone, so this one goes the other
  // way.
  for (auto it = notas.cbegin(); it != notas.cend(); ++it)
    if (!aplicados.contains(it.key()))
      throw Exception(
          QStringLiteral("Código de Desconto: %1\n\rEstá informado nas notas e não está informado no financeiro.").arg(it.key()));
}

Decimal Percentual(Decimal parte, Decimal todo) {
  // Avoids a division by zero: against a whole of 0 the part counts as 100 percent. Otherwise 25
  // of 300 gives 8.3333.
  if (todo.Zero()) return Decimal::Inteiro(100);
  return (parte / todo * Decimal::Inteiro(100)).Arredonda(4);
}

QString ColunaOrdem(const QString& guardada) {
  // The result is joined into the ORDER BY text, so only a name from this list may come out;
  // anything else, an empty setting included, becomes DESCRDESC. OrdenaPor also uses this as a
  // test: a column is sortable when its name comes back unchanged.
  static const QStringList ordenaveis = {QStringLiteral("DESCRDESC"), QStringLiteral("CODDESC"),
                                         QStringLiteral("VLRDESCCONTRATADO"), QStringLiteral("VLRDESC"),
                                         QStringLiteral("CODUSU"), QStringLiteral("DTALTER"), QStringLiteral("NUFIN")};
  const QString c = guardada.trimmed().toUpper();
  return ordenaveis.contains(c) ? c : QStringLiteral("DESCRDESC");
}

// The column of the statement a column of the title's discounts comes from.
QString ColunaFonte(const QString& coluna) {
  return (coluna == QLatin1String("DESCRDESC") ? QStringLiteral("DFI.") : QStringLiteral("DFA.")) + coluna;
}

// The notes' statement before the saved filter, the period and the order.
QStringList SQLNotas() {
  // The last line ends inside the WHERE, so a caller can append more conditions as further lines.
  // Notes of partners whose CODPARCMATRIZ is this partner are listed too. Matching T.DHALTER with
  // the note's DHTIPOPER picks the operation type in the version the note used.
  return {QStringLiteral("SELECT C.NUNOTA, C.NUMNOTA, C.SERIENOTA, C.CODPARC, P.NOMEPARC, C.CODTIPOPER, T.DESCROPER,"
                         " C.VLRNOTA, C.DTNEG"),
          QStringLiteral("FROM TGFCAB C INNER JOIN TGFPAR P ON P.CODPARC = C.CODPARC"),
          QStringLiteral(" LEFT JOIN TGFTOP T ON T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"),
          QStringLiteral("WHERE C.TIPMOV = :TIPMOV AND C.STATUSNOTA = 'L' AND (C.CODPARC = :CODPARC OR P.CODPARCMATRIZ = :CODPARC)")};
}

// Puts the columns of these fields first, in this order (calculated
// fields come first otherwise).
void OrdemColunas(TTovGrade& grade, const QStringList& nomes) {
  // A grid without a model has no columns to move.
  if (!grade.model()) return;
  QHeaderView* h = grade.horizontalHeader();
  // Walks the names backwards and moves each to the front, so the first name ends leftmost: for A,
  // B, C it moves C, then B, then A.
  for (auto it = nomes.crbegin(); it != nomes.crend(); ++it)
    for (int col = 0; col < grade.model()->columnCount(); ++col)
      if (db::Field* f = grade.CampoDaColuna(col); f && f->FieldName() == *it && h->visualIndex(col) != 0)
        h->moveSection(h->visualIndex(col), 0);
}

QString Moeda(Decimal v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Arredonda(2).Valor()); }

}  // namespace descontosFinanceiros

std::function<int(TdlgDescFinanc&)> TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) { return d.exec(); };
std::function<int(TfrmPesq&)> TdlgDescFinanc::ExecutaPesquisa = [](TfrmPesq& p) { return p.exec(); };

TdlgDescFinanc::TdlgDescFinanc(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filDescFinanc"));
  setWindowTitle(QStringLiteral("Aplicação de Descontos Financeiros por Parceiro"));
  db::Connection* c = &DmTSI().dba;
  auto* raiz = new QVBoxLayout(pnlCentro);
  pgcPaginas = new QTabWidget(pnlCentro);
  pgcPaginas->setObjectName(QStringLiteral("pgcPaginas"));
  raiz->addWidget(pgcPaginas);
  // ---- "Financeiro"
  auto* financeiro = new QWidget(pgcPaginas);
  auto* lf = new QVBoxLayout(financeiro);
  queTGFDFA = new db::Query(this, c);
  queTGFDFA->setObjectName(QStringLiteral("queTGFDFA"));
  // ORDER BY must stay the last entry of this list, because AbreTGFDFA replaces that entry to
  // change the order.
  queTGFDFA->SQL = {QStringLiteral("SELECT DFI.DESCRDESC, DFA.NUFIN, DFA.CODDESC, DFA.VLRDESCCONTRATADO, DFA.VLRDESC,"
                                   " DFA.OBSERVACAO, DFA.CODUSU, DFA.DTALTER"),
                    QStringLiteral("FROM TGFDFA DFA INNER JOIN TGFDFI DFI ON DFI.CODDESC = DFA.CODDESC"),
                    QStringLiteral("WHERE DFA.NUFIN = :NUFIN"), QStringLiteral("ORDER BY DFI.DESCRDESC")};
  queTGFDFA->AddCalcField(QStringLiteral("DifDescCDescAp"), db::FieldType::Float);
  queTGFDFA->OnCalcFields = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("DifDescCDescAp"))
        .SetValue((Decimal::De(d.FieldByName(QStringLiteral("VLRDESCCONTRATADO")).AsFloat()) -
                   Decimal::De(d.FieldByName(QStringLiteral("VLRDESC")).AsFloat()))
                      .Arredonda(2)
                      .Valor());
  };
  // Of the fields set here, VLRDESC and OBSERVACAO are the ones left open for typing. Editavel is
  // read when the fields are defined, so AplicaDescontos has to set it before opening the query.
  queTGFDFA->OnFieldsDefined = [this](db::DataSet& d) {
    const struct {
      const char* campo;
      const char* rotulo;
    } rotulos[] = {{"DESCRDESC", "Descrição"},         {"CODDESC", "Cód.Desconto"}, {"VLRDESCCONTRATADO", "Desc. Contratado"},
                   {"VLRDESC", "Desc. Aplicado"},      {"OBSERVACAO", "Observação"},
                   {"DifDescCDescAp", "Desc. Contr. - Desc. Aplic."}};
    for (const auto& r : rotulos)
      if (db::Field* f = d.FindField(QLatin1String(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
    for (const char* c : {"DESCRDESC", "CODDESC", "VLRDESCCONTRATADO", "NUFIN", "CODUSU", "DTALTER", "DifDescCDescAp"})
      if (db::Field* f = d.FindField(QLatin1String(c))) f->ReadOnly = true;
    for (const char* c : {"NUFIN", "CODUSU", "DTALTER"})
      if (db::Field* f = d.FindField(QLatin1String(c))) f->Visible = false;
    if (!Editavel)
      for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).ReadOnly = true;
  };
  queTGFDFA->AfterOpen = [this](db::DataSet&) { AtualizaTotais(); };
  updTGFDFA = new db::UpdateSQL(this);
  updTGFDFA->InsertSQL = {QStringLiteral("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC, OBSERVACAO, CODUSU, DTALTER)"
                                         " VALUES (:NUFIN, :CODDESC, :VLRDESCCONTRATADO, :VLRDESC, :OBSERVACAO, :CODUSU, :DTALTER)")};
  // The OLD_ parameters carry the row's values before the edit and so find the stored row. CODDESC
  // is not among the columns set, which is why the kind can be chosen only in a new row.
  updTGFDFA->ModifySQL = {QStringLiteral("UPDATE TGFDFA SET VLRDESCCONTRATADO = :VLRDESCCONTRATADO, VLRDESC = :VLRDESC,"
                                         " OBSERVACAO = :OBSERVACAO, CODUSU = :CODUSU, DTALTER = :DTALTER"
                                         " WHERE NUFIN = :OLD_NUFIN AND CODDESC = :OLD_CODDESC")};
  updTGFDFA->DeleteSQL = {QStringLiteral("DELETE FROM TGFDFA WHERE NUFIN = :OLD_NUFIN AND CODDESC = :OLD_CODDESC")};
  queTGFDFA->UpdateObject = updTGFDFA;
  // Posting a row changes the memory alone. Nothing reaches TGFDFA until btnOKClick calls
  // ApplyUpdates, and CancelUpdates takes it all back. The query joins two tables, so the
  // statements of updTGFDFA do the writing.
  queTGFDFA->SetCachedUpdates(true);
  queTGFDFA->BeforePost = [this](db::DataSet&) { queTGFDFABeforePost(); };
  // The kind is typed only in a new row.
  queTGFDFA->AfterInsert = [this](db::DataSet&) { queTGFDFA->FieldByName(QStringLiteral("CODDESC")).ReadOnly = false; };
  queTGFDFA->AfterCancel = [this](db::DataSet&) { queTGFDFA->FieldByName(QStringLiteral("CODDESC")).ReadOnly = true; };
  queTGFDFA->AfterPost = [this](db::DataSet&) {
    queTGFDFA->FieldByName(QStringLiteral("CODDESC")).ReadOnly = true;
    AtualizaTotais();
  };
  queTGFDFA->AfterDelete = [this](db::DataSet&) { AtualizaTotais(); };
  griDFA = new TTovGrade(financeiro);
  griDFA->setObjectName(QStringLiteral("griDFA"));
  lf->addWidget(griDFA, 2);
  connect(griDFA->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([&] {
      if (db::Field* f = griDFA->CampoDaColuna(secao)) OrdenaPor(f->FieldName());
    });
  });
  // A double click on the kind opens the search; on other columns nothing is done here.
  connect(griDFA, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    Protegido([&] {
      if (db::Field* f = griDFA->CampoDaColuna(i.column()); f && f->FieldName() == QLatin1String("CODDESC")) PesquisaDesconto();
    });
  });
  quelTGFDFI = new db::Query(this, c);
  quelTGFDFI->setObjectName(QStringLiteral("quelTGFDFI"));
  quelTGFDFI->SQL = {QStringLiteral("SELECT DESCRDESC, CODDESC FROM TGFDFI ORDER BY DESCRDESC")};
  // The column totals of the title's discounts.
  lblTotaisDFA = new QLabel(financeiro);
  lblTotaisDFA->setObjectName(QStringLiteral("lblTotaisDFA"));
  lblTotaisDFA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lf->addWidget(lblTotaisDFA);
  // The title's discounts over the notes, by kind.
  auto totais = [this](const char* nome, const QString& filtro, const char* percentual, const char* rotulo, bool doTitulo) {
    // Makes one query of totals by kind over TGFDFN. The two uses differ in the filter, in the
    // name and label of the percentage column, and in the value that percentage is taken of.
    auto* q = new db::Query(this, &DmTSI().dba);
    q->setObjectName(QLatin1String(nome));
    q->SQL = {QStringLiteral("SELECT CODDESC, SUM(VLRDESC) AS VLRDESC FROM TGFDFN WHERE ") + filtro +
              QStringLiteral(" GROUP BY CODDESC ORDER BY CODDESC")};
    q->AddCalcField(QLatin1String(percentual), db::FieldType::Float);
    q->AddCalcField(QStringLiteral("PERCFINAN"), db::FieldType::Float);
    const QString perc = QLatin1String(percentual);
    q->OnCalcFields = [this, perc, doTitulo](db::DataSet& d) {
      const Decimal total = Decimal::De(d.FieldByName(QStringLiteral("VLRDESC")).AsFloat());
      // The base is the title's value or that of the note under the cursor. With no note listed it
      // is 0, which Percentual turns into 100.
      Decimal todo = VlrDesdob;
      if (!doTitulo) todo = Decimal::De(queNotas->Active() && !queNotas->IsEmpty()
                                            ? queNotas->FieldByName(QStringLiteral("VLRNOTA")).AsFloat()
                                            : 0.0);
      d.FieldByName(perc).SetValue(descontosFinanceiros::Percentual(total, todo).Valor());
      d.FieldByName(QStringLiteral("PERCFINAN"))
          .SetValue(PercentualContratado(d.FieldByName(QStringLiteral("CODDESC")).AsInteger()).Valor());
    };
    const QString r = QString::fromUtf8(rotulo);
    q->OnFieldsDefined = [perc, r](db::DataSet& d) {
      d.FieldByName(QStringLiteral("CODDESC")).DisplayLabel = QStringLiteral("Cód.Desconto");
      d.FieldByName(QStringLiteral("VLRDESC")).DisplayLabel = QStringLiteral("Vlr. Desconto");
      d.FieldByName(perc).DisplayLabel = r;
      d.FieldByName(QStringLiteral("PERCFINAN")).DisplayLabel = QStringLiteral("% Desc.Parceiro");
    };
    return q;
  };
  // This one sums the title over all its notes; the next sums all titles on the current note, so
  // its figures can include discounts of other titles.
  queTotaisFinanc = totais("queTotaisFinanc", QStringLiteral("NUFIN = :NUFIN"), "PERCNUFIN", "% do Título", true);
  queTotaisNotas = totais("queTotaisNotas", QStringLiteral("NUNOTA = :NUNOTA"), "PERCNOTA", "% da Nota", false);
  griTotaisFinanc = new TTovGrade(financeiro);
  griTotaisFinanc->setObjectName(QStringLiteral("griTotaisFinanc"));
  griTotaisFinanc->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lf->addWidget(griTotaisFinanc, 1);
  auto* valores = new QFormLayout;
  auto edita = [financeiro](const char* nome) {
    auto* e = new QLineEdit(financeiro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  edtVlrDesdob = edita("edtVlrDesdob");
  edtDesdobContratado = edita("edtDesdobContratado");
  edtDesdobAplicado = edita("edtDesdobAplicado");
  valores->addRow(QStringLiteral("Vlr Desdobramento:"), edtVlrDesdob);
  valores->addRow(QStringLiteral("Vlr Desdob. - Desc. Contratado:"), edtDesdobContratado);
  valores->addRow(QStringLiteral("Vlr Desdob. - Desc Aplic.:"), edtDesdobAplicado);
  lf->addLayout(valores);
  pgcPaginas->addTab(financeiro, QStringLiteral("Financeiro"));
  // ---- "Notas"
  auto* notas = new QWidget(pgcPaginas);
  auto* ln = new QVBoxLayout(notas);
  auto* periodo = new QHBoxLayout;
  periodo->addWidget(new QLabel(QStringLiteral(" Período de Negociação: "), notas));
  calDataIni = new QLineEdit(notas);
  calDataIni->setObjectName(QStringLiteral("calDataIni"));
  calDataFin = new QLineEdit(notas);
  calDataFin->setObjectName(QStringLiteral("calDataFin"));
  periodo->addWidget(calDataIni);
  periodo->addWidget(new QLabel(QStringLiteral("à"), notas));
  periodo->addWidget(calDataFin);
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), notas);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  periodo->addWidget(btnFiltros);
  btnAplicar = new QPushButton(QStringLiteral(" A&plicar"), notas);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  periodo->addWidget(btnAplicar);
  periodo->addStretch();
  ln->addLayout(periodo);
  queNotas = new db::Query(this, c);
  queNotas->setObjectName(QStringLiteral("queNotas"));
  queNotas->SQL = descontosFinanceiros::SQLNotas();
  // The detail follows the note by hand: each move of the cursor reopens queTGFDFN for the note
  // reached.
  queNotas->AfterScroll = [this](db::DataSet&) { queNotasAfterScroll(); };
  queNotas->OnFieldsDefined = [](db::DataSet& d) { descontosFinanceiros::Rotulos(d); };
  queTGFDFN = new db::Query(this, c);
  queTGFDFN->setObjectName(QStringLiteral("queTGFDFN"));
  queTGFDFN->SQL = {QStringLiteral("SELECT NUNOTA, NUFIN, CODDESC, VLRDESC, CODUSU, DTALTER FROM TGFDFN WHERE NUNOTA = :NUNOTA"
                                   " ORDER BY NUFIN")};
  // The rows are edited straight in the table, without the cache that queTGFDFA has. Hence the
  // handlers below open the transaction before an insert, edit or delete; otherwise Cancel could
  // not undo it.
  queTGFDFN->RequestLive = true;
  queTGFDFN->OnNewRecord = [this](db::DataSet&) { queTGFDFNNewRecord(); };
  queTGFDFN->BeforeInsert = [this](db::DataSet&) { Transacao(); };
  queTGFDFN->BeforeEdit = [this](db::DataSet&) { queTGFDFNBeforeEditOuDelete(false); };
  queTGFDFN->BeforeDelete = [this](db::DataSet&) { queTGFDFNBeforeEditOuDelete(true); };
  queTGFDFN->BeforePost = [this](db::DataSet&) { queTGFDFNBeforePost(); };
  // The flag makes btnAplicarClick ask before the notes are listed again, and the totals are read
  // anew because they come from the table just changed.
  auto alterou = [this](db::DataSet&) {
    NotasAlteradas = true;
    AbreTotais();
  };
  queTGFDFN->AfterPost = alterou;
  queTGFDFN->AfterDelete = alterou;
  auto* divisor = new QSplitter(Qt::Vertical, notas);
  griNotas = new TTovGrade(divisor);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDFN = new TTovGrade(divisor);
  griDFN->setObjectName(QStringLiteral("griDFN"));
  griTotaisNotas = new TTovGrade(divisor);
  griTotaisNotas->setObjectName(QStringLiteral("griTotaisNotas"));
  griTotaisNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ln->addWidget(divisor);
  pgcPaginas->addTab(notas, QStringLiteral("Notas"));
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // Moving between the pages.
  popPaginaAnterior = new QAction(QStringLiteral("Página anterior"), this);
  popPaginaAnterior->setObjectName(QStringLiteral("popPaginaAnterior"));
  popPaginaAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  popProximaPagina = new QAction(QStringLiteral("Próxima página"), this);
  popProximaPagina->setObjectName(QStringLiteral("popProximaPagina"));
  popProximaPagina->setShortcut(QKeySequence(Qt::Key_F7));
  for (QAction* a : {popPaginaAnterior, popProximaPagina}) {
    // F6 and F7 act while the focus is in this dialog or one of its children. The actions are also
    // added to the page control, whose context menu shows them.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    pgcPaginas->addAction(a);
  }
  pgcPaginas->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Held at the first page, and below at the last, so the keys do not wrap around.
  connect(popPaginaAnterior, &QAction::triggered, this,
          [this] { pgcPaginas->setCurrentIndex(qMax(0, pgcPaginas->currentIndex() - 1)); });
  connect(popProximaPagina, &QAction::triggered, this,
          [this] { pgcPaginas->setCurrentIndex(qMin(pgcPaginas->count() - 1, pgcPaginas->currentIndex() + 1)); });
  // The user's saved filter of the notes.
  TDmTSI& dm = DmTSI();
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = queNotas;
  // The filter is stored per user, with the code padded to four digits: user 7 gives ESFDFA0007.
  Filtros->Inicializa(QStringLiteral("ESFDFA%1").arg(dm.CodUsuLogado, 4, 10, QLatin1Char('0')), QStringLiteral("Filtros p/ Seleção"),
                      btnFiltros);
  connect(btnFiltros, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
    });
  });
  // The column order of the title's discounts, kept for every user.
  QStringList conf;
  dm.CarregarConfiguracao(0, ChaveOrdem(), conf);
  // ColunaOrdem filters the stored text, so a setting with an unknown column falls back to the
  // description.
  for (const QString& l : conf)
    if (l.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("ORDEMDESC"))
      Ordem = descontosFinanceiros::ColunaOrdem(l.section(QLatin1Char('='), 1));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Removes the connections already made from the button to this dialog, so that Cancel closes it
  // through btnCancelaClick alone, after the changes are undone.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  FormCreate();
  resize(760, 480);
}

TdlgDescFinanc::~TdlgDescFinanc() {
  // Ended first, so that saving the column order below does not take place inside the notes'
  // transaction.
  tr_.reset();
  Ignora("TdlgDescFinanc::~TdlgDescFinanc", "the column order is kept only when it can be written", [this] {
    TDmTSI& dm = DmTSI();
    if (!dm.dba.Connected()) return;
    QStringList conf, novas;
    dm.CarregarConfiguracao(0, ChaveOrdem(), conf);
    // Other lines under the same key are carried over; only ORDEMDESC is replaced, and nothing is
    // saved when the result equals what was read.
    for (const QString& l : conf)
      if (l.section(QLatin1Char('='), 0, 0).trimmed() != QLatin1String("ORDEMDESC")) novas << l;
    novas << QStringLiteral("ORDEMDESC=") + Ordem;
    if (novas != conf) dm.SalvarConfiguracao(0, ChaveOrdem(), novas);
  });
}

void TdlgDescFinanc::AbreTGFDFA() {
  // The order is part of the SQL text, so the query is closed, changed and opened again. Ordem
  // must already have passed ColunaOrdem, as it does both when loaded and in OrdenaPor.
  queTGFDFA->Close();
  queTGFDFA->SQL.last() = QStringLiteral("ORDER BY ") + descontosFinanceiros::ColunaFonte(Ordem) +
                          (OrdemDescendente ? QStringLiteral(" DESC") : QString());
  queTGFDFA->ParamByName(QStringLiteral("NUFIN")).SetValue(NuFin);
  queTGFDFA->Open();
  // The grid is bound at the first opening only; later ones reuse the binding.
  if (griDFA->DataSet() != queTGFDFA) {
    griDFA->SetDataSet(queTGFDFA);
    griDFA->FundoSomenteLeitura();
  }
  descontosFinanceiros::OrdemColunas(*griDFA, {QStringLiteral("DESCRDESC"), QStringLiteral("CODDESC"),
                                               QStringLiteral("VLRDESCCONTRATADO"), QStringLiteral("VLRDESC"),
                                               QStringLiteral("DifDescCDescAp"), QStringLiteral("OBSERVACAO")});
  for (int col = 0; col < griDFA->model()->columnCount(); ++col)
    if (db::Field* f = griDFA->CampoDaColuna(col); f && f->FieldName() == Ordem) {
      griDFA->horizontalHeader()->setSortIndicatorShown(true);
      griDFA->horizontalHeader()->setSortIndicator(col, OrdemDescendente ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

void TdlgDescFinanc::PesquisaDesconto() {
  // The kind identifies the row in the update and delete statements, so it may not be swapped in
  // an existing one.
  if (queTGFDFA->State() != db::DataSetState::Insert)
    throw Exception(QStringLiteral("Pesquisa deste campo é permitida somente na Inclusão!"));
  quelTGFDFI->Close();
  quelTGFDFI->Open();
  TfrmPesq p(this);
  p.SetaDataSet(quelTGFDFI);
  if (ExecutaPesquisa(p) != ui::mrOk || quelTGFDFI->IsEmpty()) return;
  // PoeCampo is needed because DESCRDESC is locked for typing.
  descontosFinanceiros::PoeCampo(*queTGFDFA, "CODDESC", quelTGFDFI->FieldByName(QStringLiteral("CODDESC")).Value());
  descontosFinanceiros::PoeCampo(*queTGFDFA, "DESCRDESC", quelTGFDFI->FieldByName(QStringLiteral("DESCRDESC")).Value());
}

void TdlgDescFinanc::OrdenaPor(const QString& coluna) {
  // Sorting reopens the query, which would lose rows still in the cache. The message names the
  // system when the proposals were loaded by CarregaDescontosContratados.
  if (queTGFDFA->UpdatesPending())
    throw Exception(QStringLiteral("A ordenação não está permitida porque já houve alteração dos dados pelo ") +
                    (AlteradoPeloSistema ? QStringLiteral("Sistema") : QStringLiteral("Usuário")) + QStringLiteral("!"));
  const db::Field* f = queTGFDFA->FindField(coluna);
  const QString nome = coluna.trimmed().toUpper();
  // Refuses a missing column, a calculated one, which the statement cannot sort by, and one
  // outside ColunaOrdem's list.
  if (!f || f->IsCalculated() || descontosFinanceiros::ColunaOrdem(nome) != nome)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (queTGFDFA->State() != db::DataSetState::Browse) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  // The same column again reverses the direction; another starts ascending. After CODDESC
  // ascending, a second click gives it descending, and a click on VLRDESC then gives VLRDESC
  // ascending.
  OrdemDescendente = nome == Ordem ? !OrdemDescendente : false;
  Ordem = nome;
  AbreTGFDFA();
}

void TdlgDescFinanc::AbreTotais() {
  queTotaisFinanc->Close();
  queTotaisFinanc->ParamByName(QStringLiteral("NUFIN")).SetValue(NuFin);
  queTotaisFinanc->Open();
  if (griTotaisFinanc->DataSet() != queTotaisFinanc) griTotaisFinanc->SetDataSet(queTotaisFinanc);
  queTotaisNotas->Close();
  // 0 is passed when no note is current.
  queTotaisNotas->ParamByName(QStringLiteral("NUNOTA"))
      .SetValue(queNotas->Active() && !queNotas->IsEmpty() ? queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger() : 0);
  queTotaisNotas->Open();
  if (griTotaisNotas->DataSet() != queTotaisNotas) griTotaisNotas->SetDataSet(queTotaisNotas);
  descontosFinanceiros::OrdemColunas(*griTotaisFinanc, {QStringLiteral("CODDESC"), QStringLiteral("VLRDESC"),
                                                        QStringLiteral("PERCNUFIN"), QStringLiteral("PERCFINAN")});
  descontosFinanceiros::OrdemColunas(*griTotaisNotas, {QStringLiteral("CODDESC"), QStringLiteral("VLRDESC"),
                                                       QStringLiteral("PERCNOTA"), QStringLiteral("PERCFINAN")});
}

db::Transaction& TdlgDescFinanc::Transacao() {
  // Opened at the first change, so that looking through the notes holds no transaction. Later
  // calls return the same one until it is committed or rolled back and reset.
  if (!tr_) tr_ = std::make_unique<db::Transaction>(DmTSI().dba);
  return *tr_;
}

bool TdlgDescFinanc::AplicaDescontos(db::DataSet* titulo, qint64 nuFin, qint64 codParc, bool editavel, Decimal vlrDesdob,
                                     const QDate& dtNeg, int recDesp) {
  // All of these are set before the query opens, since the handlers that run on opening read them:
  // Editavel for the locks, VlrDesdob for the balances, CodParc and DtNeg for the contracted
  // percentage.
  titulo_ = titulo;
  NuFin = nuFin;
  CodParc = codParc;
  Editavel = editavel;
  VlrDesdob = vlrDesdob;
  DtNeg = dtNeg;
  RecDesp = recDesp;
  AbreTGFDFA();
  // Contracted discounts are proposed only to a title that has no discount row yet, so amounts
  // already recorded are kept.
  if (editavel && queTGFDFA->IsEmpty()) CarregaDescontosContratados(nuFin, vlrDesdob);
  bool somenteLeitura = !editavel;
  if (titulo) {
    const db::Field* baixa = titulo->FindField(QStringLiteral("DHBAIXA"));
    // A title with DHBAIXA filled can be looked at but not confirmed: with OK disabled, the ways
    // out discard.
    if (baixa && !baixa->IsNull()) somenteLeitura = true, btnOK->setEnabled(false);
  }
  if (somenteLeitura) {
    // The fields were defined with the Editavel received, so a title locked by DHBAIXA needs the
    // locks set here by hand.
    for (int i = 0; i < queTGFDFA->FieldCount(); ++i) queTGFDFA->Fields(i).ReadOnly = true;
    griDFA->setEditTriggers(QAbstractItemView::NoEditTriggers);
    griDFN->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Editavel = false;
  }
  AtualizaTotais();
  pgcPaginas->setCurrentIndex(0);
  return ExecutaModal(*this) == ui::mrOk;
}

void TdlgDescFinanc::CarregaDescontosContratados(qint64 nuFin, Decimal vlrDesdob) {
  TDmTSI& dm = DmTSI();
  const auto propostas = descontosFinanceiros::Propostas(dm.dba, nuFin, vlrDesdob);
  if (propostas.isEmpty()) return;
  // The handler is taken off during the load and put back after it: the loop already fills what it
  // would, with one time for all rows and without looking each description up again.
  const auto antes = queTGFDFA->BeforePost;
  queTGFDFA->BeforePost = nullptr;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  for (const auto& p : propostas) {
    // Append unlocks CODDESC through AfterInsert and Post locks it again through AfterPost, which
    // also refreshes the totals.
    queTGFDFA->Append();
    descontosFinanceiros::PoeCampo(*queTGFDFA, "NUFIN", nuFin);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "CODUSU", static_cast<qint64>(dm.CodUsuLogado));
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DTALTER", agora);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DESCRDESC", p.DescrDesc);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "CODDESC", p.CodDesc);
    // Only the contracted amount is proposed; VLRDESC is left for the user to fill in.
    descontosFinanceiros::PoeCampo(*queTGFDFA, "VLRDESCCONTRATADO", p.Contratado.Valor());
    queTGFDFA->Post();
  }
  queTGFDFA->BeforePost = antes;
  // Affects just the wording of OrdenaPor's refusal.
  AlteradoPeloSistema = true;
  queTGFDFA->First();
  AtualizaTotais();
}

void TdlgDescFinanc::AtualizaTotais() {
  // Recomputed from zero at each call, so it can follow any change of rows without drifting.
  TotalContratado = TotalAplicado = TotalDiferenca = Decimal();
  if (queTGFDFA->Active()) {
    const int atual = queTGFDFA->RecNo();
    for (int i = 0; i < queTGFDFA->RecordCount(); ++i) {
      // ValueAt reads by row number without moving the cursor, so the user's position is kept. It
      // sees posted rows that are still in the cache.
      const Decimal c = Decimal::De(queTGFDFA->ValueAt(i, queTGFDFA->FieldByName(QStringLiteral("VLRDESCCONTRATADO")).Index()).toDouble());
      const Decimal a = Decimal::De(queTGFDFA->ValueAt(i, queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).Index()).toDouble());
      TotalContratado += c;
      TotalAplicado += a;
      TotalDiferenca += c - a;
    }
    Q_UNUSED(atual);
  }
  lblTotaisDFA->setText(QStringLiteral("Desc. Contratado: %1     Desc. Aplicado: %2     Desc. Contr. - Desc. Aplic.: %3")
                            .arg(descontosFinanceiros::Moeda(TotalContratado), descontosFinanceiros::Moeda(TotalAplicado),
                                 descontosFinanceiros::Moeda(TotalDiferenca)));
  AbreTotais();
  edtVlrDesdob->setText(VlrDesdob.TextoRegional(2));
  // For a title of 1,000.00 with 25.00 contracted and 20.00 applied, this box shows 975.00 and the
  // next 980.00.
  edtDesdobContratado->setText((VlrDesdob - TotalContratado).TextoRegional(2));
  edtDesdobAplicado->setText((VlrDesdob - TotalAplicado).TextoRegional(2));
}

void TdlgDescFinanc::queTGFDFABeforePost() {
  TDmTSI& dm = DmTSI();
  if (queTGFDFA->State() == db::DataSetState::Insert) {
    descontosFinanceiros::PoeCampo(*queTGFDFA, "NUFIN", NuFin);
    // The lookup checks the typed kind and fetches its description at once; no value back means
    // the kind does not exist. DESCRDESC is there for display, as InsertSQL does not write it.
    const QVariant descr = dm.dba.SelectValue(QStringLiteral("SELECT DESCRDESC FROM TGFDFI WHERE CODDESC = :C"),
                                              {{QStringLiteral("C"), {queTGFDFA->FieldByName(QStringLiteral("CODDESC")).AsInteger()}}});
    if (!descr.isValid()) throw Exception(QStringLiteral("Código do Desconto inválido."));
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DESCRDESC", descr);
  }
  // Outside the test above, so edited rows are stamped with user and time as well as new ones.
  descontosFinanceiros::PoeCampo(*queTGFDFA, "CODUSU", static_cast<qint64>(dm.CodUsuLogado));
  descontosFinanceiros::PoeCampo(*queTGFDFA, "DTALTER", os::ToQDateTime(dm.DataHoraServidor()));
}

void TdlgDescFinanc::btnAplicarClick() {
  if (CodParc == 0) return;
  // Posted before the question below, so that a row still being typed is part of what the user
  // confirms or undoes.
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Post();
  // The notes' discounts changed since the notes were listed are kept for
  // good, or undone.
  if (NotasAlteradas && tr_) {
    const bool confirma =
        ui::MessageDlg(QStringLiteral("Existem alterações nos descontos por Nota, deseja confirmar essas alterações definitivamente?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
    // Closed before the transaction ends, so that rows about to be undone do not stay on view;
    // AbreNotasDaNota opens it again.
    queTGFDFN->Close();
    // What is committed here is final: a later Cancel undoes only changes made after it.
    if (confirma) tr_->Commit();
    else tr_->Rollback();
    tr_.reset();
  }
  NotasAlteradas = false;
  queNotas->Close();
  // Rebuilt from the base statement, otherwise the conditions of each listing would be added to
  // those of the one before.
  queNotas->SQL = descontosFinanceiros::SQLNotas();
  TDateTime d = 0;
  const bool ini = os::TryStrToDate(calDataIni->text().trimmed(), d);
  // Copied now because the next TryStrToDate writes into d, which then holds the end date used
  // further down. A date that cannot be read simply sets no limit on its side.
  const TDateTime dIni = d;
  const bool fin = os::TryStrToDate(calDataFin->text().trimmed(), d);
  QList<QPair<QString, db::BoundValue>> filtro;
  if (Filtros->TemFiltro()) {
    if (!Filtros->MontaCondicoes()) throw Exception(QStringLiteral("Não foi possível preparar o filtro."));
    // The saved filter goes in before the period and the order, since ORDER BY has to close the
    // statement; parameters are bound once the text is complete.
    AplicaFiltrosQuery(*queNotas, Filtros->Condicoes(), {});
    filtro = Filtros->ParametrosCondicoes();
  }
  if (ini) queNotas->SQL << QStringLiteral(" AND C.DTNEG >= :DATAINI");
  if (fin) queNotas->SQL << QStringLiteral(" AND C.DTNEG <= :DATAFIN");
  queNotas->SQL << QStringLiteral("ORDER BY C.DTNEG, C.NUMNOTA");
  // RecDesp 1 lists notes of TIPMOV 'V', any other value those of 'C'.
  queNotas->ParamByName(QStringLiteral("TIPMOV")).SetValue(RecDesp == 1 ? QStringLiteral("V") : QStringLiteral("C"));
  queNotas->ParamByName(QStringLiteral("CODPARC")).SetValue(CodParc);
  if (ini) queNotas->ParamByName(QStringLiteral("DATAINI")).SetAsDateTime(dIni);
  if (fin) queNotas->ParamByName(QStringLiteral("DATAFIN")).SetAsDateTime(d);
  for (const auto& [nome, valor] : filtro) {
    db::Param& par = queNotas->ParamByName(nome);
    par.SetValue(valor.value);
    // Set after the value, so that the type given by the filter is the one that stands.
    par.DataType = valor.type;
  }
  queNotas->Open();
  descontosFinanceiros::Rotulos(*queNotas);
  griNotas->SetDataSet(queNotas);
  // Called directly as well as on scrolling, so that an empty listing closes the discounts of the
  // note shown before.
  AbreNotasDaNota();
}

void TdlgDescFinanc::queNotasAfterScroll() { AbreNotasDaNota(); }

void TdlgDescFinanc::AbreNotasDaNota() {
  // Closing would lose a row still being typed, so it is posted first.
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Post();
  queTGFDFN->Close();
  // With no note the query stays closed; that is why its Active is tested elsewhere before its
  // State.
  if (!queNotas->Active() || queNotas->IsEmpty()) return;
  queTGFDFN->ParamByName(QStringLiteral("NUNOTA")).SetValue(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  queTGFDFN->Open();
  descontosFinanceiros::Rotulos(*queTGFDFN);
  griDFN->SetDataSet(queTGFDFN);
  // Rows of other titles cannot be changed here: button face.
  if (db::GridModel* m = griDFN->Modelo())
    m->CellStyle = [this](const db::Field& f, int linha, int papel) -> QVariant {
      // An empty answer leaves the grid's normal look; only the background is decided here.
      if (papel != Qt::BackgroundRole) return {};
      // The title is read from the row being painted, not from the current record, which may be
      // another.
      const db::Field* nuFin = queTGFDFN->FindField(QStringLiteral("NUFIN"));
      if (f.ReadOnly || (nuFin && queTGFDFN->ValueAt(linha, nuFin->Index()).toLongLong() != NuFin))
        return griDFN->palette().color(QPalette::Button);
      return {};
    };
  AbreTotais();
}

void TdlgDescFinanc::queTGFDFNNewRecord() {
  // NUNOTA and NUFIN tie the new row to the current note and to this title, so the row passes the
  // test in queTGFDFNBeforeEditOuDelete later.
  queTGFDFN->FieldByName(QStringLiteral("NUNOTA")).SetValue(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  queTGFDFN->FieldByName(QStringLiteral("NUFIN")).SetValue(NuFin);
}

void TdlgDescFinanc::queTGFDFNBeforeEditOuDelete(bool exclusao) {
  // The list is by note and can hold discounts of other titles, which may be seen here but not
  // changed.
  if (queTGFDFN->FieldByName(QStringLiteral("NUFIN")).AsInteger() != NuFin)
    throw Exception(exclusao ? QStringLiteral("Exclusão permitida somente para descontos do Título Principal!")
                             : QStringLiteral("Alteração permitida somente para descontos do Título Principal!"));
  Transacao();
}

void TdlgDescFinanc::queTGFDFNBeforePost() {
  TDmTSI& dm = DmTSI();
  Transacao();
  queTGFDFN->FieldByName(QStringLiteral("CODUSU")).SetValue(static_cast<qint64>(dm.CodUsuLogado));
  queTGFDFN->FieldByName(QStringLiteral("DTALTER")).SetValue(os::ToQDateTime(dm.DataHoraServidor()));
}

QMap<qint64, Decimal> TdlgDescFinanc::Aplicados() const {
  QMap<qint64, Decimal> m;
  if (!queTGFDFA->Active()) return m;
  const int cod = queTGFDFA->FieldByName(QStringLiteral("CODDESC")).Index();
  const int vlr = queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).Index();
  // Taken from memory, so amounts posted but not yet applied count. Two rows of one kind are added
  // together.
  for (int i = 0; i < queTGFDFA->RecordCount(); ++i)
    m[queTGFDFA->ValueAt(i, cod).toLongLong()] += Decimal::De(queTGFDFA->ValueAt(i, vlr).toDouble());
  return m;
}

QMap<qint64, Decimal> TdlgDescFinanc::TotaisNotas() const {
  QMap<qint64, Decimal> m;
  // Covers every note of the title, listed or not, and runs on the connection of tr_, so it sees
  // the rows changed there before they are committed.
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT CODDESC, SUM(VLRDESC) AS TOTAL FROM TGFDFN WHERE NUFIN = :NUFIN GROUP BY CODDESC")};
  q.ParamByName(QStringLiteral("NUFIN")).SetValue(NuFin);
  q.Open();
  // Rounded to cents because ConfereDescontosNotas compares exactly and the sum arrives as a
  // floating-point number.
  for (; !q.Eof(); q.Next())
    m[q.FieldByName(QStringLiteral("CODDESC")).AsInteger()] = Decimal::De(q.FieldByName(QStringLiteral("TOTAL")).AsFloat()).Arredonda(2);
  return m;
}

Decimal TdlgDescFinanc::PercentualContratado(qint64 codDesc) const {
  // The latest period that contains the title's date comes first. Without a contract there is no
  // value and the result is 0.
  return Decimal::De(DmTSI()
                         .dba
                         .SelectValue(QStringLiteral("SELECT PERCDESC FROM TGFDFP WHERE CODPARC = :P AND CODDESC = :C"
                                                     " AND DTINICIO <= :D AND DTFIM >= :D ORDER BY DTINICIO DESC"),
                                      {{QStringLiteral("P"), {CodParc}},
                                       {QStringLiteral("C"), {codDesc}},
                                       {QStringLiteral("D"), {DtNeg.startOfDay(), db::FieldType::DateTime}}})
                         .toDouble());
}

void TdlgDescFinanc::btnOKClick() {
  // Rows still in edit are posted first, so that the comparison and the total include what was
  // just typed.
  if (queTGFDFA->State() != db::DataSetState::Browse) queTGFDFA->Post();
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Post();
  // Runs before anything of the title is applied; when it raises, the dialog stays open for the
  // user to correct the amounts.
  descontosFinanceiros::ConfereDescontosNotas(Aplicados(), TotaisNotas());
  Decimal total;
  for (const Decimal& v : Aplicados()) total += v;
  db::Connection& c = DmTSI().dba;
  Transacao();
  if (queTGFDFA->UpdatesPending()) {
    try {
      queTGFDFA->ApplyUpdates();
    } catch (...) {
      queTGFDFA->CancelUpdates();
      throw;
    }
    // Empties the cache once the rows were sent, so that another OK does not send them twice. They
    // still depend on the commit of tr_.
    queTGFDFA->CommitUpdates();
  }
  // With a dataset from the caller the total goes through it, so its record shows the new value,
  // and it is edited only when the amount differs. Without one, TGFFIN is updated directly, a null
  // discount counting as 0.
  if (titulo_) {
    db::Field& f = titulo_->FieldByName(QStringLiteral("VLRDESC"));
    if (Decimal::De(f.AsFloat()) != total) {
      titulo_->Edit();
      f.SetValue(total.Valor());
      titulo_->Post();
    }
  } else {
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESC = :VLRDESC WHERE NUFIN = :NUFIN AND COALESCE(VLRDESC, 0) <> :VLRDESC"),
              {{QStringLiteral("VLRDESC"), {total.Valor()}}, {QStringLiteral("NUFIN"), {NuFin}}});
  }
  // The release of event 32 past the user's limit.
  QString tipo;
  Decimal limite = dmTGF().BuscaLimite(32, tipo);
  // A limit of type "P" is a percentage and is turned into an amount: 5 over 2,000.00 gives
  // 100.0000. Other types are taken as amounts already.
  if (tipo == QLatin1String("P")) limite = VlrDesdob.Percentual(limite).Arredonda(4);
  // Placed before the commit, so that if it raises nothing becomes final and tr_ stays open for
  // another OK or for Cancel. A title with no discount needs no release.
  if (!total.Zero()) dmTGF().VerificaLiberacao(NuFin, 32, limite, total, VlrDesdob, false, QString(), 0);
  tr_->Commit();
  tr_.reset();
  done(ui::mrOk);
}

void TdlgDescFinanc::btnCancelaClick() {
  // Rows in edit are cancelled first, then the posted ones are dropped from the cache.
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Cancel();
  if (queTGFDFA->Active() && queTGFDFA->State() != db::DataSetState::Browse) queTGFDFA->Cancel();
  if (queTGFDFA->Active()) queTGFDFA->CancelUpdates();
  // The notes' rows changed here go back as they were; rows other users
  // wrote meanwhile stay.
  if (tr_) {
    tr_->Rollback();
    tr_.reset();
  }
  done(ui::mrCancel);
}

void TfilDescFinancFinanceiro::ExibeDescontosTitulo(qint64 nuFin, int recDesp, TDateTime dtNeg, double vlrDesdob, bool editavel,
                                                    qint64 codParc) {
  // No dataset is handed over, so OK writes the total straight to TGFFIN. The result of the dialog
  // is not passed on.
  TdlgDescFinanc d;
  d.AplicaDescontos(nullptr, nuFin, codParc, editavel, Decimal::De(vlrDesdob), os::ToQDate(dtNeg), recDesp);
}

void RegistraDescFinanc() {
  // The application is given as parent to each instance the factory makes.
  RegistroFilDescFinanc::Registra([] { return new TfilDescFinancFinanceiro(QCoreApplication::instance()); });
}

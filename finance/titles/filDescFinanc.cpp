#include "finance/titles/filDescFinanc.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/dmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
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
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

void PoeCampo(db::DataSet& d, const char* campo, const QVariant& valor) {
  db::Field& f = d.FieldByName(QLatin1String(campo));
  const bool somenteLeitura = f.ReadOnly;
  f.ReadOnly = false;
  f.SetValue(valor);
  f.ReadOnly = somenteLeitura;
}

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
  q.ParamByName(QStringLiteral("DTNEG")).SetAsDateTime(os::FromQDateTime(dtNeg.startOfDay()));
  q.Open();
  db::Query soma(nullptr, &c);
  soma.SQL = {QStringLiteral("SELECT SUM(DFA.VLRDESC) AS TOTALAPLICADO FROM TGFDFA DFA, TGFFIN FIN"
                             " WHERE FIN.NUFIN = DFA.NUFIN AND FIN.NUFIN <> :NUFIN AND FIN.CODPARC = :CODPARC"
                             " AND FIN.DTNEG >= :DTINICIO AND FIN.DTNEG <= :DTFIM AND DFA.CODDESC = :CODDESC")};
  QList<TProposta> r;
  for (; !q.Eof(); q.Next()) {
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
  for (auto it = aplicados.cbegin(); it != aplicados.cend(); ++it)
    if (notas.contains(it.key()) && notas.value(it.key()) != it.value())
      throw Exception(QStringLiteral("Código de Desconto: %1\n\rSoma dos descontos das notas é diferente do valor informado no "
                                     "financeiro.")
                          .arg(it.key()));
  for (auto it = notas.cbegin(); it != notas.cend(); ++it)
    if (!aplicados.contains(it.key()))
      throw Exception(
          QStringLiteral("Código de Desconto: %1\n\rEstá informado nas notas e não está informado no financeiro.").arg(it.key()));
}

}  // namespace descontosFinanceiros

std::function<int(TdlgDescFinanc&)> TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) { return d.exec(); };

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
  queTGFDFA->SQL = {QStringLiteral("SELECT DFI.DESCRDESC, DFA.NUFIN, DFA.CODDESC, DFA.VLRDESCCONTRATADO, DFA.VLRDESC,"
                                   " DFA.OBSERVACAO, DFA.CODUSU, DFA.DTALTER"),
                    QStringLiteral("FROM TGFDFA DFA INNER JOIN TGFDFI DFI ON DFI.CODDESC = DFA.CODDESC"),
                    QStringLiteral("WHERE DFA.NUFIN = :NUFIN"), QStringLiteral("ORDER BY DESCRDESC")};
  updTGFDFA = new db::UpdateSQL(this);
  updTGFDFA->InsertSQL = {QStringLiteral("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC, OBSERVACAO, CODUSU, DTALTER)"
                                         " VALUES (:NUFIN, :CODDESC, :VLRDESCCONTRATADO, :VLRDESC, :OBSERVACAO, :CODUSU, :DTALTER)")};
  updTGFDFA->ModifySQL = {QStringLiteral("UPDATE TGFDFA SET VLRDESCCONTRATADO = :VLRDESCCONTRATADO, VLRDESC = :VLRDESC,"
                                         " OBSERVACAO = :OBSERVACAO, CODUSU = :CODUSU, DTALTER = :DTALTER"
                                         " WHERE NUFIN = :OLD_NUFIN AND CODDESC = :OLD_CODDESC")};
  updTGFDFA->DeleteSQL = {QStringLiteral("DELETE FROM TGFDFA WHERE NUFIN = :OLD_NUFIN AND CODDESC = :OLD_CODDESC")};
  queTGFDFA->UpdateObject = updTGFDFA;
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
  lf->addWidget(griDFA);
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
  btnAplicar = new QPushButton(QStringLiteral(" A&plicar"), notas);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  periodo->addWidget(btnAplicar);
  periodo->addStretch();
  ln->addLayout(periodo);
  queNotas = new db::Query(this, c);
  queNotas->setObjectName(QStringLiteral("queNotas"));
  queNotas->AfterScroll = [this](db::DataSet&) { queNotasAfterScroll(); };
  queTGFDFN = new db::Query(this, c);
  queTGFDFN->setObjectName(QStringLiteral("queTGFDFN"));
  queTGFDFN->SQL = {QStringLiteral("SELECT NUNOTA, NUFIN, CODDESC, VLRDESC, CODUSU, DTALTER FROM TGFDFN WHERE NUNOTA = :NUNOTA"
                                   " ORDER BY NUFIN")};
  queTGFDFN->RequestLive = true;
  queTGFDFN->OnNewRecord = [this](db::DataSet&) { queTGFDFNNewRecord(); };
  queTGFDFN->BeforeInsert = [this](db::DataSet&) { Transacao(); };
  queTGFDFN->BeforeEdit = [this](db::DataSet&) { queTGFDFNBeforeEditOuDelete(false); };
  queTGFDFN->BeforeDelete = [this](db::DataSet&) { queTGFDFNBeforeEditOuDelete(true); };
  queTGFDFN->BeforePost = [this](db::DataSet&) { queTGFDFNBeforePost(); };
  auto* divisor = new QSplitter(Qt::Vertical, notas);
  griNotas = new TTovGrade(divisor);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDFN = new TTovGrade(divisor);
  griDFN->setObjectName(QStringLiteral("griDFN"));
  ln->addWidget(divisor);
  pgcPaginas->addTab(notas, QStringLiteral("Notas"));
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  FormCreate();
  resize(760, 480);
}

TdlgDescFinanc::~TdlgDescFinanc() { tr_.reset(); }

db::Transaction& TdlgDescFinanc::Transacao() {
  if (!tr_) tr_ = std::make_unique<db::Transaction>(DmTSI().dba);
  return *tr_;
}

bool TdlgDescFinanc::AplicaDescontos(db::DataSet* titulo, qint64 nuFin, qint64 codParc, bool editavel, Decimal vlrDesdob,
                                     const QDate& dtNeg, int recDesp) {
  titulo_ = titulo;
  NuFin = nuFin;
  CodParc = codParc;
  Editavel = editavel;
  VlrDesdob = vlrDesdob;
  DtNeg = dtNeg;
  RecDesp = recDesp;
  queTGFDFA->Close();
  queTGFDFA->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  queTGFDFA->Open();
  const struct {
    const char* campo;
    const char* rotulo;
  } rotulos[] = {{"DESCRDESC", "Descrição"}, {"CODDESC", "Cód.Desconto"}, {"VLRDESCCONTRATADO", "Desc. Contratado"},
                 {"VLRDESC", "Desc. Aplicado"}, {"OBSERVACAO", "Observação"}};
  for (const auto& r : rotulos)
    if (db::Field* f = queTGFDFA->FindField(QLatin1String(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
  for (const char* c : {"DESCRDESC", "CODDESC", "VLRDESCCONTRATADO", "NUFIN", "CODUSU", "DTALTER"})
    if (db::Field* f = queTGFDFA->FindField(QLatin1String(c))) f->ReadOnly = true;
  for (const char* c : {"NUFIN", "CODUSU", "DTALTER"})
    if (db::Field* f = queTGFDFA->FindField(QLatin1String(c))) f->Visible = false;
  griDFA->SetDataSet(queTGFDFA);
  griDFA->FundoSomenteLeitura();
  if (editavel && queTGFDFA->IsEmpty()) CarregaDescontosContratados(nuFin, vlrDesdob);
  bool somenteLeitura = !editavel;
  if (titulo) {
    const db::Field* baixa = titulo->FindField(QStringLiteral("DHBAIXA"));
    if (baixa && !baixa->IsNull()) somenteLeitura = true, btnOK->setEnabled(false);
  }
  if (somenteLeitura) {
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
  const auto antes = queTGFDFA->BeforePost;
  queTGFDFA->BeforePost = nullptr;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  for (const auto& p : propostas) {
    queTGFDFA->Append();
    descontosFinanceiros::PoeCampo(*queTGFDFA, "NUFIN", nuFin);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "CODUSU", static_cast<qint64>(dm.CodUsuLogado));
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DTALTER", agora);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DESCRDESC", p.DescrDesc);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "CODDESC", p.CodDesc);
    descontosFinanceiros::PoeCampo(*queTGFDFA, "VLRDESCCONTRATADO", p.Contratado.Valor());
    queTGFDFA->Post();
  }
  queTGFDFA->BeforePost = antes;
  AlteradoPeloSistema = true;
  queTGFDFA->First();
  AtualizaTotais();
}

void TdlgDescFinanc::AtualizaTotais() {
  TotalContratado = TotalAplicado = TotalDiferenca = Decimal();
  if (queTGFDFA->Active()) {
    const int atual = queTGFDFA->RecNo();
    for (int i = 0; i < queTGFDFA->RecordCount(); ++i) {
      const Decimal c = Decimal::De(queTGFDFA->ValueAt(i, queTGFDFA->FieldByName(QStringLiteral("VLRDESCCONTRATADO")).Index()).toDouble());
      const Decimal a = Decimal::De(queTGFDFA->ValueAt(i, queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).Index()).toDouble());
      TotalContratado += c;
      TotalAplicado += a;
      TotalDiferenca += c - a;
    }
    Q_UNUSED(atual);
  }
  edtVlrDesdob->setText(VlrDesdob.TextoRegional(2));
  edtDesdobContratado->setText((VlrDesdob - TotalContratado).TextoRegional(2));
  edtDesdobAplicado->setText((VlrDesdob - TotalAplicado).TextoRegional(2));
}

void TdlgDescFinanc::queTGFDFABeforePost() {
  TDmTSI& dm = DmTSI();
  if (queTGFDFA->State() == db::DataSetState::Insert) {
    descontosFinanceiros::PoeCampo(*queTGFDFA, "NUFIN", NuFin);
    const QVariant descr = dm.dba.SelectValue(QStringLiteral("SELECT DESCRDESC FROM TGFDFI WHERE CODDESC = :C"),
                                              {{QStringLiteral("C"), {queTGFDFA->FieldByName(QStringLiteral("CODDESC")).AsInteger()}}});
    if (!descr.isValid()) throw Exception(QStringLiteral("Código do Desconto inválido."));
    descontosFinanceiros::PoeCampo(*queTGFDFA, "DESCRDESC", descr);
  }
  descontosFinanceiros::PoeCampo(*queTGFDFA, "CODUSU", static_cast<qint64>(dm.CodUsuLogado));
  descontosFinanceiros::PoeCampo(*queTGFDFA, "DTALTER", os::ToQDateTime(dm.DataHoraServidor()));
}

void TdlgDescFinanc::btnAplicarClick() {
  if (CodParc == 0) return;
  queNotas->Close();
  queNotas->SQL = {QStringLiteral("SELECT C.NUNOTA, C.NUMNOTA, C.SERIENOTA, C.CODPARC, P.NOMEPARC, C.CODTIPOPER, T.DESCROPER,"
                                  " C.VLRNOTA, C.DTNEG"),
                   QStringLiteral("FROM TGFCAB C INNER JOIN TGFPAR P ON P.CODPARC = C.CODPARC"),
                   QStringLiteral(" LEFT JOIN TGFTOP T ON T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"),
                   QStringLiteral("WHERE C.TIPMOV = :TIPMOV AND C.STATUSNOTA = 'L' AND (C.CODPARC = :CODPARC OR P.CODPARCMATRIZ = :CODPARC)")};
  TDateTime d = 0;
  const bool ini = os::TryStrToDate(calDataIni->text().trimmed(), d);
  const TDateTime dIni = d;
  const bool fin = os::TryStrToDate(calDataFin->text().trimmed(), d);
  if (ini) queNotas->SQL << QStringLiteral(" AND C.DTNEG >= :DATAINI");
  if (fin) queNotas->SQL << QStringLiteral(" AND C.DTNEG <= :DATAFIN");
  queNotas->SQL << QStringLiteral("ORDER BY C.DTNEG, C.NUMNOTA");
  queNotas->ParamByName(QStringLiteral("TIPMOV")).SetValue(RecDesp == 1 ? QStringLiteral("V") : QStringLiteral("C"));
  queNotas->ParamByName(QStringLiteral("CODPARC")).SetValue(CodParc);
  if (ini) queNotas->ParamByName(QStringLiteral("DATAINI")).SetAsDateTime(dIni);
  if (fin) queNotas->ParamByName(QStringLiteral("DATAFIN")).SetAsDateTime(d);
  queNotas->Open();
  descontosFinanceiros::Rotulos(*queNotas);
  griNotas->SetDataSet(queNotas);
  AbreNotasDaNota();
}

void TdlgDescFinanc::queNotasAfterScroll() { AbreNotasDaNota(); }

void TdlgDescFinanc::AbreNotasDaNota() {
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Post();
  queTGFDFN->Close();
  if (!queNotas->Active() || queNotas->IsEmpty()) return;
  queTGFDFN->ParamByName(QStringLiteral("NUNOTA")).SetValue(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  queTGFDFN->Open();
  descontosFinanceiros::Rotulos(*queTGFDFN);
  griDFN->SetDataSet(queTGFDFN);
}

void TdlgDescFinanc::queTGFDFNNewRecord() {
  queTGFDFN->FieldByName(QStringLiteral("NUNOTA")).SetValue(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  queTGFDFN->FieldByName(QStringLiteral("NUFIN")).SetValue(NuFin);
}

void TdlgDescFinanc::queTGFDFNBeforeEditOuDelete(bool exclusao) {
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
  for (int i = 0; i < queTGFDFA->RecordCount(); ++i)
    m[queTGFDFA->ValueAt(i, cod).toLongLong()] += Decimal::De(queTGFDFA->ValueAt(i, vlr).toDouble());
  return m;
}

QMap<qint64, Decimal> TdlgDescFinanc::TotaisNotas() const {
  QMap<qint64, Decimal> m;
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT CODDESC, SUM(VLRDESC) AS TOTAL FROM TGFDFN WHERE NUFIN = :NUFIN GROUP BY CODDESC")};
  q.ParamByName(QStringLiteral("NUFIN")).SetValue(NuFin);
  q.Open();
  for (; !q.Eof(); q.Next())
    m[q.FieldByName(QStringLiteral("CODDESC")).AsInteger()] = Decimal::De(q.FieldByName(QStringLiteral("TOTAL")).AsFloat()).Arredonda(2);
  return m;
}

Decimal TdlgDescFinanc::PercentualContratado(qint64 codDesc) const {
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
  if (queTGFDFA->State() != db::DataSetState::Browse) queTGFDFA->Post();
  if (queTGFDFN->Active() && queTGFDFN->State() != db::DataSetState::Browse) queTGFDFN->Post();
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
    queTGFDFA->CommitUpdates();
  }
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
  if (tipo == QLatin1String("P")) limite = VlrDesdob.Percentual(limite).Arredonda(4);
  if (!total.Zero()) dmTGF().VerificaLiberacao(NuFin, 32, limite, total, VlrDesdob, false, QString(), 0);
  tr_->Commit();
  tr_.reset();
  done(ui::mrOk);
}

void TdlgDescFinanc::btnCancelaClick() {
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
  TdlgDescFinanc d;
  d.AplicaDescontos(nullptr, nuFin, codParc, editavel, Decimal::De(vlrDesdob), os::ToQDate(dtNeg), recDesp);
}

void RegistraDescFinanc() {
  RegistroFilDescFinanc::Registra([] { return new TfilDescFinancFinanceiro(QCoreApplication::instance()); });
}

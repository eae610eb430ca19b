/*
 * Links exchange orders to pending sales orders through two in-memory tables: queTroca holds the
 * exchange orders and quePedido the candidates of the current one. ExibirLigacoes filters the
 * marked orders, loads queTroca with a candidate count for each and shows the dialog. From then on
 * the candidate list follows the cursor of queTroca, and a double click or the button hands a pair
 * of numbers to the engine returned by DmNumeracao. A row leaves queTroca after the engine has
 * accepted its link. DtRef, set in the constructor, bounds both the exchange orders and their
 * candidates.
 */
#include "commercial/central/frmLigacaoTroca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/f1DBSD.h"
#include "base/listas.h"
#include "base/sqltexto.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace frm_ligacao_troca {

// The columns an exchange order and a candidate order show; the exchange
// list adds its candidates' count, value and the only candidate.
void DefineColunas(db::MemoryTable& t, bool trocas) {
  using T = db::FieldType;
  // One column of a list. An empty rotulo hides the column but leaves its value readable by name;
  // tamanho matters for text columns and is 0 for the others.
  struct Coluna {
    const char* nome;
    T tipo;
    int tamanho;
    const char* rotulo;
    const char* formato;
  };
  QList<Coluna> colunas;
  // The order of this list is the order of the columns, so the figures that differ between the two
  // lists come first and the common order columns follow.
  if (trocas)
    colunas << Coluna{"QTDPEDIDOS", T::Integer, 0, "Qtd.Pedidos", ""}
            << Coluna{"VLRPEDIDOS", T::Float, 0, "Valor Pedidos", "#,##0.00"};
  else
    colunas << Coluna{"VLRCORTE", T::Float, 0, "Vlr.Corte", "#,##0.00"};
  colunas << Coluna{"PERCTROCACALC", T::Float, 0, "% da Troca", "#,##0.0000"}
          << Coluna{"CODPARC", T::Integer, 0, "Cód.Parceiro", ""} << Coluna{"NOMEPARC", T::String, 60, "Nome do Parceiro", ""}
          << Coluna{"CGC_CPF", T::String, 14, "CNPJ / CPF", ""} << Coluna{"TIPPESSOA", T::String, 1, "", ""}
          << Coluna{"VLRNOTA", T::Float, 0, "Valor Pedido", "#,##0.00"} << Coluna{"CODTIPOPER", T::Integer, 0, "Top", ""}
          << Coluna{"DESCROPER", T::String, 40, "Descrição Top", ""}
          << Coluna{"CODVEND", T::Integer, 0, "Cód.Vendedor", ""} << Coluna{"APELIDO", T::String, 40, "Vendedor", ""}
          << Coluna{"PERCTROCAVEND", T::Float, 0, "% Troca Vendedor", ""}
          << Coluna{"DTNEG", T::Date, 0, "Data Negociação", ""} << Coluna{"STATUSNOTA", T::String, 1, "Confirmado", ""}
          << Coluna{"CODEMP", T::Integer, 0, "Empresa", ""} << Coluna{"TIPMOV", T::String, 1, "Tipo Movimento", ""}
          << Coluna{"NUMNOTA", T::Integer, 0, "Número Pedido", ""} << Coluna{"NUNOTA", T::Integer, 0, "Nro.Único", ""};
  // Unlabelled and therefore hidden: it carries the number of the only candidate, which the double
  // click and the link-all button read back.
  if (trocas) colunas << Coluna{"NUNOTAPEDIDO", T::Integer, 0, "", ""};
  // The definitions must be complete before Open, since the second loop and the handlers below
  // look the fields up by name in the opened table.
  for (const Coluna& c : colunas) t.FieldDefs.push_back({QLatin1String(c.nome), c.tipo, c.tamanho});
  t.Open();
  for (const Coluna& c : colunas) {
    db::Field& f = t.FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    // Visibility follows from the label alone, so giving a hidden column such as TIPPESSOA a label
    // is enough to show it.
    f.Visible = f.DisplayLabel.length() > 0;
    f.DisplayFormat = QString::fromLatin1(c.formato);
  }
  // These handlers change the text only; the stored code stays as read. Any value other than F, an
  // empty one included, reads as Jurídica, and any status other than L reads as Não.
  t.FieldByName(QStringLiteral("TIPPESSOA")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = f.AsString().trimmed() == QLatin1String("F") ? QStringLiteral("Física") : QStringLiteral("Jurídica");
  };
  t.FieldByName(QStringLiteral("STATUSNOTA")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = f.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não");
  };
  t.FieldByName(QStringLiteral("TIPMOV")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = TextoTipMov(f);
  };
}

// The order columns of a header row read with kColunasPedido.
const char* const kColunas[] = {"NUNOTA",  "NUMNOTA",    "CODPARC", "NOMEPARC", "CGC_CPF",       "TIPPESSOA",
                                "VLRNOTA", "CODTIPOPER", "DESCROPER", "CODVEND", "APELIDO", "PERCTROCAVEND",
                                "DTNEG",   "STATUSNOTA", "CODEMP",  "TIPMOV"};
// Must yield each name in kColunas, which is why PERCTROCA gets an alias. A column added to
// kColunas has to be added here and in DefineColunas as well. The text starts with a blank and
// ends without a comma, so that Candidatos can append its own column and ExibirLigacoes can go
// straight on to the joins.
const QString kColunasPedido = QStringLiteral(
    " CAB.NUNOTA, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, PAR.CGC_CPF, PAR.TIPPESSOA, CAB.VLRNOTA, CAB.CODTIPOPER,"
    " TPO.DESCROPER, CAB.CODVEND, VEN.APELIDO, VEN.PERCTROCA AS PERCTROCAVEND, CAB.DTNEG, CAB.STATUSNOTA,"
    " CAB.CODEMP, CAB.TIPMOV");
// Left joins keep an order in the result when its partner, TOP or seller row is absent. The TOP is
// matched by code and by DHALTER against the order's own DHTIPOPER, so the description is that of
// the TOP row the order refers to and not of another row with the same code.
const QString kJuncoesPedido = QStringLiteral(
    " FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER ="
    " CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND");

// The target must be in the middle of an insert: both callers run this between Append and Post. A
// name absent from the map gives an invalid QVariant, not an error here.
void CopiaColunas(const QVariantMap& de, db::DataSet& para) {
  for (const char* c : kColunas) para.FieldByName(QLatin1String(c)).SetValue(de.value(QLatin1String(c)));
}

// Takes the current row out of the query as a map, so the values remain usable after the cursor
// has moved on. The cast serves only to call FieldByName; nothing is written to the data set.
QVariantMap LeColunas(const db::DataSet& de) {
  QVariantMap r;
  for (const char* c : kColunas) r.insert(QLatin1String(c), const_cast<db::DataSet&>(de).FieldByName(QLatin1String(c)).Value());
  return r;
}

}  // namespace frm_ligacao_troca

namespace ligacao_troca {

// Used twice: ExibirLigacoes counts and sums the result, AbrePedidos lists it. Both must pass the
// same DtRef, or the count in the upper list would not match the rows below. VLRCORTE is the sum
// of unit price times checked quantity over the order's pending items, 0 when there are none.
QList<TCandidato> Candidatos(TDmTSI& dm, int codParc, int codVend, TDateTime dtRef) {
  QList<qint64> excluidas;
  // Both TOP lists go into a single exclusion; a blank list adds nothing.
  for (const QString& lista : {dm.TOPsUsaTroca(false, false), dm.TOPsAcumulaTroca(false, false)})
    if (!lista.trimmed().isEmpty()) excluidas << CodigosDoTexto(lista);
  const TCondicaoCodigos tops = CondicaoListaCodigos(QStringLiteral("CAB.CODTIPOPER"), excluidas, QStringLiteral("TOP"), 1000);
  db::Query q(nullptr, &dm.dba);
  // The exclusion line is left blank when there are no codes, so the binding further down has to
  // be skipped under the same condition. NOT EXISTS drops an order found on either side of a
  // header link (both sequences 0); rows that point an order at itself do not count as a link.
  q.SQL = {QStringLiteral("SELECT") + frm_ligacao_troca::kColunasPedido + QStringLiteral(","),
           QStringLiteral(" COALESCE((SELECT SUM(ITE.VLRUNIT * ITE.QTDCONFERIDA)"),
           QStringLiteral(" FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.PENDENTE = 'S' AND ITE.SEQUENCIA > 0), 0)"),
           QStringLiteral(" AS VLRCORTE") + frm_ligacao_troca::kJuncoesPedido,
           QStringLiteral("WHERE CAB.PENDENTE = 'S' AND CAB.DTNEG >= :DTREF AND CAB.CODPARC = :CODPARC AND CAB.CODVEND = :CODVEND"),
           excluidas.isEmpty() ? QString() : QStringLiteral("AND NOT ") + tops.Texto,
           QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.SEQUENCIA = 0 AND VAR.SEQUENCIAORIG = 0"),
           QStringLiteral(" AND VAR.NUNOTA <> VAR.NUNOTAORIG AND (VAR.NUNOTA = CAB.NUNOTA OR VAR.NUNOTAORIG = CAB.NUNOTA))"),
           QStringLiteral("ORDER BY CAB.NUNOTA")};
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(dtRef);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.ParamByName(QStringLiteral("CODVEND")).SetAsInteger(codVend);
  if (!excluidas.isEmpty()) VinculaCodigos(q, tops);
  q.Open();
  QList<TCandidato> r;
  for (; !q.Eof(); q.Next())
    r.append({conv::Inteiro(q, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(q, "NUMNOTA")),
              conv::Quantia(q, "VLRNOTA"), conv::Quantia(q, "VLRCORTE"), frm_ligacao_troca::LeColunas(q)});
  return r;
}

// The guard avoids dividing by zero and also gives 0 for a negative base, which arises when the
// cut exceeds the order value. Example: 150 over a base of 800 is 0.1875, times 100 gives 18.75.
num::Decimal PercTroca(num::Decimal valor, num::Decimal base) {
  if (base <= num::Decimal()) return {};
  return (valor / base * num::Decimal::Inteiro(100)).Arredonda(4);
}

}  // namespace ligacao_troca


using namespace ligacao_troca;

TfrmLigacaoTroca::TfrmLigacaoTroca(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmLigacaoTroca"));
  setWindowTitle(QStringLiteral("Ligação de Pedido de Bonificação com Pedido de Venda..."));
  // The time is cut off so that the limit starts at midnight. With NRODIASNOTA at 30, an order
  // negotiated exactly 30 days ago still qualifies, because the queries compare with >=.
  DtRef = os::DateOf(dm_.DataServidor()) - dm_.ParamInteiro(QStringLiteral("NRODIASNOTA"));
  queTroca = new db::MemoryTable(this);
  queTroca->setObjectName(QStringLiteral("queTroca"));
  frm_ligacao_troca::DefineColunas(*queTroca, true);
  quePedido = new db::MemoryTable(this);
  quePedido->setObjectName(QStringLiteral("quePedido"));
  frm_ligacao_troca::DefineColunas(*quePedido, false);
  // Moving to an exchange order with several candidates lists them; with
  // fewer the candidate list is emptied, so that no candidate of another
  // partner can be linked from it.
  queTroca->AfterScroll = [this](db::DataSet&) {
    if (conv::InteiroOpcional(*queTroca, "QTDPEDIDOS") >= 2) AbrePedidos();
    else quePedido->EmptyTable();
  };

  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(new QLabel(QStringLiteral("Trocas"), this));
  dbnTroca = new TDBNavegador(this);
  dbnTroca->setObjectName(QStringLiteral("dbnTroca"));
  dbnTroca->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                           QStringLiteral("nbLast")});
  dbnTroca->SetDataSet(queTroca);
  connect(queTroca, &db::DataSet::CurrentRowChanged, dbnTroca, &TDBNavegador::AtualizaBotoes);
  raiz->addWidget(dbnTroca);
  griDados = new TTovGrade(this);
  griDados->setObjectName(QStringLiteral("griDados"));
  // A double click links the order here, so it must not open a cell editor, which Qt views do by
  // default.
  griDados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDados->SetDataSet(queTroca);
  raiz->addWidget(griDados, 1);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Duplo click na grade faz a ligação individual"), this));
  linha->addStretch();
  btnLigarTodos1 = new QPushButton(QStringLiteral("&Ligar todos c/ Qtd 1"), this);
  btnLigarTodos1->setObjectName(QStringLiteral("btnLigarTodos1"));
  linha->addWidget(btnLigarTodos1);
  raiz->addLayout(linha);
  raiz->addWidget(new QLabel(QStringLiteral("Pedidos"), this));
  griPedido = new TTovGrade(this);
  griPedido->setObjectName(QStringLiteral("griPedido"));
  griPedido->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griPedido->SetDataSet(quePedido);
  raiz->addWidget(griPedido, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  // Leaving this way rejects the dialog, so ExibirLigacoes returns false even when links were made
  // meanwhile.
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  // The handlers report refusals by throwing, and an exception must not escape from a slot into
  // Qt's event loop; hence each one runs inside Protegido.
  connect(btnLigarTodos1, &QPushButton::clicked, this, [this] { Protegido([this] { btnLigarTodos1Click(); }); });
  connect(griDados, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griDadosDblClick(); }); });
  connect(griPedido, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griPedidoDblClick(); }); });
  resize(860, 560);
}

TfrmLigacaoTroca::~TfrmLigacaoTroca() = default;

// Works in two passes: the engine first sorts out which marked numbers are unlinked exchange
// orders, then one query reads their headers and Candidatos runs once for each row. Orders that
// are no longer pending or are older than DtRef fall out in the query, without a message.
bool TfrmLigacaoTroca::ExibirLigacoes(const QStringList& notas) {
  TdmNumeracaoMotor& motor = DmNumeracao();
  QList<qint64> trocas;
  for (const QString& n : notas) {
    bool ok = false;
    const qint64 nuNota = n.trimmed().toLongLong(&ok);
    qint64 troca = 0, origem = 0;
    // The number is tested first, so the engine is never asked about text that did not convert or
    // about 0. The two output variables are required by the call and not used afterwards.
    if (ok && nuNota != 0 && motor.EhTOPTroca(nuNota) && !motor.BuscaLigacaoTroca(nuNota, troca, origem))
      trocas << nuNota;
  }
  if (trocas.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Os pedidos selecionadas não se encaixam nas regras de ligação ou já estão ligados."));
    return false;
  }
  // The same condition object supplies the SQL text and, through VinculaCodigos, its parameter
  // values; the two must stay together.
  const TCondicaoCodigos cond = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), trocas, QStringLiteral("NOTA"), 1000);
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT") + frm_ligacao_troca::kColunasPedido + frm_ligacao_troca::kJuncoesPedido,
           QStringLiteral("WHERE CAB.DTNEG >= :DTREF AND CAB.PENDENTE = 'S' AND ") + cond.Texto,
           QStringLiteral("ORDER BY PAR.NOMEPARC, CAB.NUNOTA")};
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(DtRef);
  VinculaCodigos(q, cond);
  q.Open();
  queTroca->EmptyTable();
  for (; !q.Eof(); q.Next()) {
    const QList<TCandidato> c = Candidatos(dm_, static_cast<int>(conv::InteiroOpcional(q, "CODPARC")),
                                           static_cast<int>(conv::InteiroOpcional(q, "CODVEND")), DtRef);
    // Exchange orders without candidates are not listed.
    if (c.isEmpty()) continue;
    num::Decimal valor;
    // The base is the net value of all candidates together. With orders of 1000 less a cut of 200
    // and 500 without a cut it is 1300, so an exchange order of 130 shows 10 percent.
    for (const TCandidato& p : c) valor += p.VlrNota - p.VlrCorte;
    valor = valor.Arredonda(4);
    queTroca->Append();
    queTroca->FieldByName(QStringLiteral("QTDPEDIDOS")).SetAsInteger(c.size());
    queTroca->FieldByName(QStringLiteral("VLRPEDIDOS")).SetAsFloat(valor.Valor());
    queTroca->FieldByName(QStringLiteral("PERCTROCACALC")).SetAsFloat(PercTroca(conv::Quantia(q, "VLRNOTA"), valor).Valor());
    // With several candidates the field holds 0, so none of them is picked silently; the user has
    // to choose in the lower grid.
    queTroca->FieldByName(QStringLiteral("NUNOTAPEDIDO")).SetAsInteger(c.size() == 1 ? c.first().NuNota : 0);
    frm_ligacao_troca::CopiaColunas(frm_ligacao_troca::LeColunas(q), *queTroca);
    queTroca->Post();
  }
  queTroca->First();
  // When no order had a candidate the dialog still opens, with an empty list and this button
  // disabled.
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  // Lists the candidates of the first row whatever its count, so a single candidate is shown too.
  if (!queTroca->IsEmpty()) AbrePedidos();
  // The result of Exibe is read like that of exec, so a replacement must return a dialog code.
  return (Exibe ? Exibe(*this) : exec()) == QDialog::Accepted;
}

// Queries the database again on each call, so the rows show the present state and may differ from
// the count stored in queTroca when that was loaded.
void TfrmLigacaoTroca::AbrePedidos() {
  quePedido->EmptyTable();
  // Tested after the emptying, so that once the last exchange order is gone no candidates remain
  // on screen.
  if (queTroca->IsEmpty()) return;
  const num::Decimal troca = conv::Quantia(*queTroca, "VLRNOTA");
  for (const TCandidato& c : Candidatos(dm_, static_cast<int>(conv::InteiroOpcional(*queTroca, "CODPARC")),
                                        static_cast<int>(conv::InteiroOpcional(*queTroca, "CODVEND")), DtRef)) {
    quePedido->Append();
    frm_ligacao_troca::CopiaColunas(c.Colunas, *quePedido);
    quePedido->FieldByName(QStringLiteral("VLRCORTE")).SetAsFloat(c.VlrCorte.Valor());
    // Here the percentage is taken against one order, not the sum: an exchange order of 150
    // against 1000 less a cut of 200 shows 18.75.
    quePedido->FieldByName(QStringLiteral("PERCTROCACALC")).SetAsFloat(PercTroca(troca, c.VlrNota - c.VlrCorte).Valor());
    quePedido->Post();
  }
  quePedido->First();
}

// Has three outcomes: it throws when the exchange order is already linked, returns false on a
// refusal and true once linked. Callers may remove the row only on true.
bool TfrmLigacaoTroca::Liga(qint64 troca, qint64 pedido) {
  TdmNumeracaoMotor& motor = DmNumeracao();
  qint64 t = 0, o = 0;
  if (motor.BuscaLigacaoTroca(troca, t, o)) throw ETrocaJaLigada();
  // The link validates the exchange again under the order's lock.
  return motor.LigaTroca(troca, pedido);
}

// Deletes from the memory table only. The row that becomes current needs its candidates listed,
// and the button goes off with the last row. The counts of the remaining rows are not
// recalculated.
void TfrmLigacaoTroca::RemoveTrocaAtual() {
  queTroca->Delete();
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  AbrePedidos();
}

// Links directly only when the count is exactly 1, since only then does NUNOTAPEDIDO hold an order
// number. Both refusals come before the question, so the user is not asked to confirm something
// that cannot be done.
void TfrmLigacaoTroca::griDadosDblClick() {
  if (queTroca->IsEmpty()) return;
  const qint64 qtd = conv::Inteiro(*queTroca, "QTDPEDIDOS");
  if (qtd == 0) throw Exception(QStringLiteral("Pedido de troca não possui pedidos para ligação."));
  if (qtd > 1)
    throw Exception(QStringLiteral("Pedido de troca possui mais de um pedido, faça a ligação pela grade de Pedidos."));
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação do pedido de troca?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  if (Liga(conv::Inteiro(*queTroca, "NUNOTA"), conv::Inteiro(*queTroca, "NUNOTAPEDIDO"))) RemoveTrocaAtual();
}

void TfrmLigacaoTroca::griPedidoDblClick() {
  if (queTroca->IsEmpty() || quePedido->IsEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação do pedido?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  // The pair is made of the current rows of both tables, so quePedido must always belong to the
  // current row of queTroca.
  if (Liga(conv::Inteiro(*queTroca, "NUNOTA"), conv::Inteiro(*quePedido, "NUNOTA"))) RemoveTrocaAtual();
}

// Walks the whole list and links each row with a count of 1; the others stay for a manual choice.
// A single confirmation covers all of them.
void TfrmLigacaoTroca::btnLigarTodos1Click() {
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação de todos os pedidos de troca com quantidade 1?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  TdmNumeracaoMotor& motor = DmNumeracao();
  bool ligadaPorOutro = false;
  queTroca->First();
  while (!queTroca->Eof()) {
    const qint64 troca = conv::Inteiro(*queTroca, "NUNOTA");
    bool ligou = false;
    if (conv::Inteiro(*queTroca, "QTDPEDIDOS") == 1) {
      // The link reads the order's link again under its lock: an order
      // another user linked meanwhile stays in the list, as one linked
      // before, and the others go on.
      try {
        ligou = motor.LigaTroca(troca, conv::Inteiro(*queTroca, "NUNOTAPEDIDO"));
      } catch (const ETrocaJaLigada&) {
        // Only noted here, because throwing inside the loop would leave the remaining orders
        // unlinked.
        ligadaPorOutro = true;
      }
    }
    if (ligou) {
      // Deleting brings the following row under the cursor, so Next must not run as well or that
      // row would be skipped. With A and B at count 1 and C at 3, A is deleted, B becomes current
      // and is linked, and only C is passed with Next.
      queTroca->Delete();
      continue;
    }
    queTroca->Next();
  }
  queTroca->First();
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  AbrePedidos();
  // Comes last so that the list, the button and the candidates are already up to date when the
  // user reads the message.
  if (ligadaPorOutro) throw ETrocaJaLigada();
}

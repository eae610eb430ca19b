/*
 * Shows the recorded stages of one order in a grid and, for users with the needed right, cancels
 * the order together with the confirmed order's generated notes. MostraSituacao loads the stages
 * through AbreEtapas, which also decides whether cancelling is blocked, and then shows the window.
 * btnCancelarPedidoClick asks for confirmation and a reason, then handles the notes one by one in
 * a single transaction. For each note CancelaNota writes the TGFCAN record, using
 * SerieCancelamento for its series, before the cancellation module runs and the TGFCAB row is
 * deleted. NuNota, Motivo and CancelamentoBloqueado carry the state between these steps, so
 * AbreEtapas has to run before a cancellation.
 */
#include "commercial/central/frmSituacaoPedidoOtica.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/servicos/IDmCancelNota.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSituacaoPedidoOtica {

// Longest reason accepted, in characters. The suffix with the order number that CancelaNota
// appends is not counted in it.
constexpr int kTamanhoMotivo = 25;

}  // namespace frmSituacaoPedidoOtica
}  // namespace

using namespace frmSituacaoPedidoOtica;

// Builds the controls and the stage query but opens nothing: the :NUNOTA parameter gets its value
// only in AbreEtapas.
TfrmSituacaoPedidoOtica::TfrmSituacaoPedidoOtica(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSituacaoPedidoOtica"));
  setWindowTitle(QStringLiteral("Situação do Pedido (Ótica/Lab.)"));
  TDmTSI& dm = DmTSI();
  queTGFSTA = new TTovQuery(this, &dm.dba);
  queTGFSTA->setObjectName(QStringLiteral("queTGFSTA"));
  queTGFSTA->SQL = {
      QStringLiteral("SELECT STA.CODETAPA, ETA.NOMEETAPA, STA.DTALTER, PED.NUMNOTA AS NUMNOTAORIG, CAB.NUMNOTA,"),
      QStringLiteral(" STA.NUNOTAORIG, STA.NUNOTA, STA.CODUSU, USU.NOMEUSU, STA.DESCROPER, STA.SEQOTICA"),
      QStringLiteral("FROM TGFSTA STA"),
      QStringLiteral("LEFT JOIN TGFETA ETA ON ETA.CODETAPA = STA.CODETAPA"),
      QStringLiteral("LEFT JOIN TGFCAB PED ON PED.NUNOTA = STA.NUNOTAORIG"),
      QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = STA.NUNOTA"),
      QStringLiteral("LEFT JOIN TSIUSU USU ON USU.CODUSU = STA.CODUSU"),
      QStringLiteral("WHERE STA.NUNOTAORIG = :NUNOTA"),
      QStringLiteral("ORDER BY STA.DTALTER")};
  // Runs at each opening of the query, once the fields exist. A column left out of the SELECT is
  // skipped, because FindField's result is tested before use.
  queTGFSTA->AfterOpen = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{
        {"CODETAPA", "Cód.Etapa"},      {"NOMEETAPA", "Movimento"},   {"DTALTER", "Dt.Movimento"},
        {"NUMNOTAORIG", "Número Pedido"}, {"NUMNOTA", "Número Nota"}, {"NUNOTAORIG", "Nro.Úni.Ped."},
        {"NUNOTA", "Nro.Úni.Nota"},     {"CODUSU", "Cod.Usuário"},    {"NOMEUSU", "Nome Usuário"},
        {"DESCROPER", "Descr.Oper."},   {"SEQOTICA", "Seq.Ótica"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
  };
  griEtapas = new TTovGrade(pnlCentro);
  griEtapas->setObjectName(QStringLiteral("griEtapas"));
  griEtapas->SetDataSet(queTGFSTA);
  btnCancelarPedido = new QPushButton(QStringLiteral("&Cancelar o Pedido..."), pnlCentro);
  btnCancelarPedido->setObjectName(QStringLiteral("btnCancelarPedido"));
  chkPreservarPedidoCancel = new QCheckBox(QStringLiteral("&Preservar o Pedido no Cancelamento?"), pnlCentro);
  chkPreservarPedidoCancel->setObjectName(QStringLiteral("chkPreservarPedidoCancel"));
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->addWidget(griEtapas, 1);
  auto* linha = new QHBoxLayout;
  linha->addWidget(btnCancelarPedido);
  linha->addWidget(chkPreservarPedidoCancel);
  linha->addStretch();
  lay->addLayout(linha);
  // "&Sair" closes with OK.
  btnOK->setText(QStringLiteral("&Sair"));
  btnCancela->setVisible(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  connect(btnCancelarPedido, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelarPedidoClick(); }); });
  // Only who may enter cancelled notes cancels an order.
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmCanceladas"), inc, alt, exc, prop, esp);
  // The access right decides visibility here, while AbreEtapas decides enabling from the order's
  // stages. The two conditions are independent and both must hold before the button can be used.
  btnCancelarPedido->setVisible(inc);
  chkPreservarPedidoCancel->setVisible(inc);
  resize(820, 360);
}

// Loads the stages of the order and derives the blocking state from them. An order without stages
// is blocked, and so is one where at least one stage has SEQOTICA 8, whatever its position: stages
// 1, 8, 9 block just as 1, 8 do.
void TfrmSituacaoPedidoOtica::AbreEtapas(qint64 nuNota) {
  NuNota = nuNota;
  // The query is closed first so that Open runs it again with the new order number when the window
  // is reused.
  queTGFSTA->Close();
  queTGFSTA->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFSTA->Open();
  TemEtapas = !queTGFSTA->IsEmpty();
  CancelamentoBloqueado = !TemEtapas;
  for (queTGFSTA->First(); TemEtapas && !queTGFSTA->Eof(); queTGFSTA->Next())
    if (conv::InteiroOpcional(*queTGFSTA, "SEQOTICA") == 8) CancelamentoBloqueado = true;
  // The scan above leaves the cursor at the end; this puts the grid back on the earliest stage.
  queTGFSTA->First();
  btnCancelarPedido->setEnabled(!CancelamentoBloqueado);
  chkPreservarPedidoCancel->setEnabled(btnCancelarPedido->isEnabled() && TemEtapas);
}

// Mostra, when set, replaces the modal exec, so the window can be driven without user interaction.
// The stages are loaded before either path.
int TfrmSituacaoPedidoOtica::MostraSituacao(qint64 nuNota) {
  AbreEtapas(nuNota);
  return Mostra ? Mostra(*this) : exec();
}

// Finds a series for the cancellation record. Company, number and date already present in TGFCAN
// lead to a new series; otherwise the note's own series comes back unchanged, which CancelaNota
// relies on to detect a change.
QString TfrmSituacaoPedidoOtica::SerieCancelamento(qint64 codEmp, qint64 numNota, const QVariant& dtNeg,
                                                  const QString& serie) {
  const auto linhas = conv::Linhas(DmTSI().dba,
                                   QStringLiteral("SELECT SERIENOTA FROM TGFCAN WHERE CODEMP = :CODEMP AND NUMNOTA ="
                                                  " :NUMNOTA AND DTNEG = :DTNEG"),
                                   {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                                    {QStringLiteral("NUMNOTA"), conv::Int(numNota)},
                                    {QStringLiteral("DTNEG"), {dtNeg, db::FieldType::DateTime}}});
  if (linhas.isEmpty()) return serie;
  // Series that are not numbers count as 0. With "1", "3" and "A" recorded the highest is 3 and
  // the result is "4"; with only "A" recorded it is "1".
  qint64 maior = 0;
  for (const QVariantMap& l : linhas) {
    bool ok = false;
    const qint64 n = conv::Texto(l, "SERIENOTA").toLongLong(&ok);
    maior = std::max(maior, ok ? n : 0);
  }
  return QString::number(maior + 1);
}

// Writes the TGFCAN record of one note from its TGFCAB row, so it must run while that row still
// exists. It deletes nothing itself.
void TfrmSituacaoPedidoOtica::CancelaNota(qint64 nuNota) {
  TDmTSI& dm = DmTSI();
  const auto cab = conv::Linhas(dm.dba,
                                QStringLiteral("SELECT CODEMP, NUMNOTA, SERIENOTA, DTNEG, DTFATUR, DTMOV, CODPARC,"
                                               " VLRNOTA, STATUSNOTA, CODTIPOPER, DHTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                conv::Nota(nuNota));
  if (cab.isEmpty())
    throw Exception(QStringLiteral("Nota ou Pedido não foi encontrada(o) para o cancelamento. Número Único: ") +
                    QString::number(nuNota));
  const QVariantMap& n = cab.first();
  // A note without a number or not in status L gets no cancellation record. This is not an error:
  // the caller goes on to undo and delete the note.
  if (conv::Inteiro(n, "NUMNOTA") <= 0 || conv::Texto(n, "STATUSNOTA") != QLatin1String("L")) return;
  // The operation type version valid at the note's DHTIPOPER.
  const auto top = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT ATUALLIVFIS, ATUALLIVISS, CODMODDOC FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER ="
                     " (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = :CODTIPOPER2 AND T2.DHALTER <= :DH)"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(conv::Inteiro(n, "CODTIPOPER"))},
       {QStringLiteral("CODTIPOPER2"), conv::Int(conv::Inteiro(n, "CODTIPOPER"))},
       {QStringLiteral("DH"), {n.value(QStringLiteral("DHTIPOPER")), db::FieldType::DateTime}}});
  // Without a matching version the map stays empty, and the values taken from it below are bound
  // as invalid QVariants with an explicit field type.
  const QVariantMap t = top.isEmpty() ? QVariantMap() : top.first();
  // The series is read raw because it is compared with the result of SerieCancelamento, which
  // returns the same text when there is no collision.
  const QString propria = conv::TextoBruto(n, "SERIENOTA");
  QString serie = SerieCancelamento(conv::Inteiro(n, "CODEMP"), conv::Inteiro(n, "NUMNOTA"),
                                    n.value(QStringLiteral("DTNEG")), propria);
  const QString livro = conv::Texto(t, "ATUALLIVFIS");
  // A changed series is refused when the operation type updates the fiscal book, that is, when
  // ATUALLIVFIS is filled and not N. For example, own series "1" already in TGFCAN gives "2", and
  // the exception ends the whole cancellation.
  if (serie != propria && !livro.isEmpty() && livro != QLatin1String("N"))
    throw Exception(QStringLiteral("Nota ou Pedido não pode ser cancelado porque possui TOP que atualiza livro "
                                   "fiscal.\n\rNúmero Único: ") +
                    QString::number(nuNota));
  // Done after the comparison above; earlier, an empty own series would differ from the single
  // space and look like a changed one.
  if (serie.trimmed().isEmpty()) serie = QStringLiteral(" ");
  dm.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFCAN (CODEMP, NUMNOTA, SERIENOTA, DTNEG, DTFATUR, DTMOV, MOTCANCEL, ATUALLIVFIS,"
                     " ATUALLIVISS, CODPARC, NUNOTA, DTCANC, CODMODDOC, VLRNOTA) VALUES (:CODEMP, :NUMNOTA, :SERIE,"
                     " :DTNEG, :DTFATUR, :DTMOV, :MOTIVO, :LIVFIS, :LIVISS, :CODPARC, :NUNOTA, :DTCANC, :CODMODDOC,"
                     " :VLRNOTA)"),
      {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(n, "CODEMP"))},
       {QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(n, "NUMNOTA"))},
       {QStringLiteral("SERIE"), conv::Txt(serie)},
       {QStringLiteral("DTNEG"), {n.value(QStringLiteral("DTNEG")), db::FieldType::DateTime}},
       {QStringLiteral("DTFATUR"), {n.value(QStringLiteral("DTFATUR")), db::FieldType::DateTime}},
       {QStringLiteral("DTMOV"), {n.value(QStringLiteral("DTMOV")), db::FieldType::DateTime}},
       {QStringLiteral("MOTIVO"), conv::Txt(Motivo + QStringLiteral(" PEDIDO: ") + QString::number(NuNota))},
       {QStringLiteral("LIVFIS"), {t.value(QStringLiteral("ATUALLIVFIS")), db::FieldType::String}},
       {QStringLiteral("LIVISS"), {t.value(QStringLiteral("ATUALLIVISS")), db::FieldType::String}},
       {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(n, "CODPARC"))},
       {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
       {QStringLiteral("DTCANC"), conv::DataHora(dm.DataServidor())},
       {QStringLiteral("CODMODDOC"), {t.value(QStringLiteral("CODMODDOC")), db::FieldType::Integer}},
       {QStringLiteral("VLRNOTA"), conv::Num(conv::Numero(n, "VLRNOTA"))}});
}

// Nothing is written until the confirmation and the reason are settled; giving up at a question
// leaves the data and Motivo as they were.
void TfrmSituacaoPedidoOtica::btnCancelarPedidoClick() {
  if (CancelamentoBloqueado) return;
  if (ui::MessageDlg(QStringLiteral("Confirma o cancelamento do pedido e de suas movimentações?"),
                     ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  QString motivo;
  if (!ui::Ui().InputQuery(QStringLiteral("Cancelamento"), QStringLiteral("Motivo:"), motivo)) return;
  motivo = motivo.trimmed();
  if (motivo.isEmpty()) throw Exception(QStringLiteral("Para cancelar é necessário ter um motivo."));
  // Measured after trimming, so outer blanks do not count. A reason of 30 characters is shown cut
  // to its first 25, and the user accepts that text or gives up.
  if (motivo.size() > kTamanhoMotivo) {
    if (ui::MessageDlg(QStringLiteral("O motivo excedeu ") + QString::number(kTamanhoMotivo) +
                           QStringLiteral(" caracteres.\r\nFicará assim:\r\n\"") + motivo.left(kTamanhoMotivo) +
                           QStringLiteral("\"."),
                       ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
      return;
    motivo = motivo.left(kTamanhoMotivo);
  }
  Motivo = motivo;
  TDmTSI& dm = DmTSI();
  // The notes generated from the confirmed order, latest first.
  const auto notas = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT DISTINCT CAB.NUNOTA, CAB.TIPMOV, CAB.DTNEG FROM TGFCAB CAB WHERE EXISTS (SELECT 1 FROM"
                     " TGFVAR VAR, TGFCAB PED WHERE VAR.NUNOTA = CAB.NUNOTA AND VAR.NUNOTAORIG = :NUNOTA AND"
                     " VAR.NUNOTA <> VAR.NUNOTAORIG AND PED.NUNOTA = VAR.NUNOTAORIG AND PED.TIPMOV = 'P' AND"
                     " PED.STATUSNOTA = 'L') ORDER BY CAB.DTNEG DESC, CAB.NUNOTA DESC"),
      conv::Nota(NuNota));
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  // Everything in one transaction: a note that cannot be cancelled stops the
  // whole cancellation and its refusal reaches the user.
  db::Transaction t(dm.dba);
  // The order inside is fixed: the record copies the TGFCAB row, the module then undoes the note
  // while its header is kept, and the header is deleted last.
  auto umaNota = [&](qint64 n) {
    CancelaNota(n);
    // The module gives back what the note moved (stock, titles, links) by
    // its deletion road; the record above is the one this window writes, so
    // a confirmed own fiscal note is not refused as "only cancelled".
    struct Marcas {
      TdmCancelNota& m;
      Marcas(TdmCancelNota& mod) : m(mod) { m.NaoExcluiCabecalho = m.CancelamentoGravado = true; }
      // The module instance is shared, so the destructor lowers both marks even when
      // CancelaExcluiNota throws; otherwise they would still be set for its next use.
      ~Marcas() { m.NaoExcluiCabecalho = m.CancelamentoGravado = false; }
    };
    {
      Marcas marcas(cancela);
      cancela.CancelaExcluiNota(n, false, false, false);
    }
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
  };
  for (const QVariantMap& n : notas) umaNota(conv::Inteiro(n, "NUNOTA"));
  // The order comes after the notes generated from it. With the box checked only those notes are
  // cancelled and the order stays.
  if (!chkPreservarPedidoCancel->isChecked()) umaNota(NuNota);
  t.Commit();
  // Set only after the commit, so an exception on the way leaves Cancelado untouched and the
  // window open.
  Cancelado = true;
  ui::ShowMessage(QStringLiteral("Cancelamento do pedido efetuado com sucesso."));
  done(ui::mrOk);
}

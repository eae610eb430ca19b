// The selection hub's actions that copy, paste, duplicate, cancel and delete
// notes, the requisition orders' not-pending mark, and the pop-up's state
// rules applied to its items each time it opens.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/conversoes.h"
#include "base/servicos/dmAdmPedidos.h"
#include "base/servicos/dmCancelNota.h"
#include "base/servicos/dmOtica.h"
#include "base/servicos/frmPrepNota.h"
#include "commercial/central/frmInsu001.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmSelecaoNotas {

// Thrown as the message when the WMS check refuses a cancellation, or when the user answers no to
// one of the delete loop's questions. The wording suits both cases.
const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// Treats any result other than Yes as a refusal, so a dialog closed without an answer counts as
// no.
bool Sim(const QString& pergunta) {
  return ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
}

// What the delete and cancel decide on, read from the note itself.
QVariantMap DadosNota(db::Connection& c, qint64 nuNota) {
  // The operation type is joined on DHALTER = DHTIPOPER as well as on its code, so its settings
  // come from the version the note was recorded with, not from a later edit of the type. The LEFT
  // JOIN keeps the note when that version has no row; the TPO columns are then null.
  const QList<QVariantMap> l = conv::Linhas(
      c,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.STATUSNOTA, CAB.CODTIPOPER, CAB.SERIENOTA, CAB.TIPMOV,"
                     " CAB.NROGAR, CAST(CAB.AGRUPBOL AS VARCHAR(1)) AS AGRUPBOL, CAB.DTVAL, CAB.CODEMP,"
                     " CAB.ORDEMCARGA, TPO.BASENUMERACAO, TPO.ALTNFCONF, TPO.TIPATUALWMS"
                     " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                     " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  // An empty map means that the note does not exist. The delete loop and EnviaExclusaoWis test for
  // this before reading any field.
  return l.isEmpty() ? QVariantMap() : l.first();
}

// Restores the list's controls on every way out.
class Reabilita {
 public:
  // Disables the widget for the object's lifetime. The destructor enables it whatever its earlier
  // state, so use this on a widget that should end up enabled.
  explicit Reabilita(QWidget* w) : w_(w) { w_->setEnabled(false); }
  ~Reabilita() { w_->setEnabled(true); }
  // A copy would enable the widget as soon as the first of the two objects died, while the work
  // was still running.
  Reabilita(const Reabilita&) = delete;
  Reabilita& operator=(const Reabilita&) = delete;

 private:
  // Borrowed, not owned: the widget must outlive this object.
  QWidget* w_;
};

}  // namespace frmSelecaoNotas
}  // namespace

using frmSelecaoNotas::kCancelado;
using frmSelecaoNotas::Sim;

// Creates the cancellation module on first use and keeps it for later calls. release() gives up
// the smart pointer's ownership and setParent hands it to this widget, which destroys the module
// with itself. As the instance is shared, state set for one cancellation stays until it is
// overwritten.
TdmCancelNota& TfrmSelecao::CancelNota() {
  if (!cancelNota_) {
    cancelNota_ = RegistroDmCancelNota::Nova().release();
    cancelNota_->setParent(this);
  }
  return *cancelNota_;
}

// Builds the note actions and applies the user's rights to them. Copy and paste get no shortcut
// here, because theirs follow the grid's focus.
void TfrmSelecao::CriaAcoesNotas() {
  popCopiar = NovaAcao("popCopiar", QStringLiteral("Copiar..."));
  popColar = NovaAcao("popColar", QStringLiteral("Colar..."));
  popDuplicar = NovaAcao("popDuplicar", QStringLiteral("Duplicar..."), QKeySequence(Qt::CTRL | Qt::Key_D));
  popCancelar = NovaAcao("popCancelar", QStringLiteral("Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  popExcluir = NovaAcao("popExcluir", QStringLiteral("Excluir"));
  // Copy and duplicate need the insert right, delete the delete right,
  // cancel the cancel right.
  popCopiar->setEnabled(PodeIncluir);
  popDuplicar->setEnabled(PodeIncluir);
  popExcluir->setEnabled(PodeExcluir);
  popCancelar->setEnabled(PodeCancelar);
  // CopiaNuNota is 0 while no note has been copied. It lives in the data module, so a copy made
  // before this list existed already enables paste here.
  popColar->setEnabled(dm_.CopiaNuNota != 0);
  LigaAcao(popCopiar, &TfrmSelecao::popCopiarClick);
  LigaAcao(popColar, &TfrmSelecao::popColarClick);
  LigaAcao(popDuplicar, &TfrmSelecao::popDuplicarClick);
  LigaAcao(popCancelar, &TfrmSelecao::popCancelarClick);
  LigaAcao(popExcluir, &TfrmSelecao::popExcluirClick);
  CriaAcoesNFe();
  connect(popItem, &QMenu::aboutToShow, this, [this] { Protegido([this] { popItemPopup(); }); });
  // Installed last, since the first focus event goes straight to popCopiar and popColar, which
  // must exist by then.
  griSel->installEventFilter(this);
}

// Watches the grid's focus without consuming the event: the base class's answer is returned, so
// the grid still handles its own focus change.
bool TfrmSelecao::eventFilter(QObject* o, QEvent* e) {
  if (o == griSel) {
    if (e->type() == QEvent::FocusIn) griSelEnter();
    else if (e->type() == QEvent::FocusOut) griSelExit();
  }
  return QWidget::eventFilter(o, e);
}

// Ctrl+C and Ctrl+V belong to the note actions just while the grid has focus. Left set, they would
// compete with ordinary text copy and paste in the other fields of the window.
void TfrmSelecao::griSelEnter() {
  popCopiar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  popColar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

// An empty key sequence removes the shortcut but leaves the action usable from the menu.
void TfrmSelecao::griSelExit() {
  popCopiar->setShortcut({});
  popColar->setShortcut({});
}

// ---- copy and paste ---------------------------------------------------------------------------

void TfrmSelecao::popCopiarClick() {
  // The data test must come before LinhasOperacao().first(), which needs a non-empty list.
  if (!popCopiar->isEnabled() || !TemDados(queSel)) return;
  if (Marcadas().size() > 1) throw Exception(QStringLiteral("Selecione apenas uma linha para Copiar/Colar"));
  const int linha = LinhasOperacao().first();
  if (!Sim(QStringLiteral("Copiar a linha selecionada?"))) return;
  const qint64 nuNota = NuNotaDaLinha(linha);
  // The validity date goes with the copy: the paste compares it with the
  // server's date whatever row is current then.
  const QVariantMap nota = frmSelecaoNotas::DadosNota(dm_.dba, nuNota);
  // Nothing is duplicated yet: copying records the note number, operation type and validity date
  // for popColarClick. They are stored together, after the question and the database read, so a
  // refusal or a failed read leaves the previous copy intact.
  dm_.CopiaNuNota = nuNota;
  dm_.CopiaCodTipOper = static_cast<int>(ValorDaLinha(linha, "CODTIPOPER").toLongLong());
  // 0 stands for a note without a validity date, and the paste skips its expiry test on that
  // value.
  dm_.CopiaDtVal = nota.value(QStringLiteral("DTVAL")).isNull()
                       ? 0
                       : os::FromQDateTime(nota.value(QStringLiteral("DTVAL")).toDateTime());
  popColar->setEnabled(true);
}

// Pastes in three stages: check the partner's role against this list's letter, let the preparation
// step settle the operation, then create the note and ask the owner window to open it.
void TfrmSelecao::popColarClick() {
  if (dm_.CopiaNuNota == 0) return;
  const QList<QVariantMap> par = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT PAR.CLIENTE, PAR.FORNECEDOR FROM TGFPAR PAR JOIN TGFCAB CAB ON CAB.CODPARC = PAR.CODPARC"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(dm_.CopiaNuNota), true);
  const QVariantMap p = par.isEmpty() ? QVariantMap() : par.first();
  // The letter decides which role the partner needs: D, P, T and V require a customer, C, E and O
  // a supplier. Any other letter passes both tests. On a V list, for instance, a partner with
  // CLIENTE = 'N' and FORNECEDOR = 'S' is refused.
  if (QStringLiteral("DPTV").contains(Letra) && conv::Texto(p, "CLIENTE") != QLatin1String("S"))
    throw Exception(QStringLiteral("O Parceiro precisa ser Cliente!!!"));
  if (QStringLiteral("CEO").contains(Letra) && conv::Texto(p, "FORNECEDOR") != QLatin1String("S"))
    throw Exception(QStringLiteral("O Parceiro precisa ser Fornecedor!!!"));
  TdmFaturamento& fat = DmFaturamento(dm_);
  {
    // The flag covers the preparation alone. Limpa clears it when the block ends, also when
    // Prepara returns false and the exception is thrown, so it cannot leak into a later operation
    // of the shared billing module.
    fat.DuplicandoNotas = true;
    struct Limpa {
      TdmFaturamento& f;
      ~Limpa() { f.DuplicandoNotas = false; }
    } limpa{fat};
    fat.DefineTOPDestino(0);
    if (!RegistroPrepNota::Instancia().Prepara(fat, QString(Letra), QString(), dm_.CopiaCodTipOper, false, true, 0))
      throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
  }
  const qint64 nova = fat.CopiaNota(dm_.CopiaNuNota, 0, QString());
  // Prices are recalculated when the copied note's validity has passed.
  if (ValidadePreco && !fat.AtualizarPreco && dm_.CopiaDtVal != 0 &&
      std::floor(dm_.DataServidor()) > std::floor(dm_.CopiaDtVal))
    fat.AtualizarPreco = true;
  // A result of 0 means that there is no new note to open, so no message is sent.
  if (nova != 0) ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nova, this);
}

// Runs its checks over the selection, asks once, prepares once from the first row, then copies row
// by row. Just the last note created is opened at the end.
void TfrmSelecao::popDuplicarClick() {
  if (!popDuplicar->isEnabled() || !TemDados(queSel)) return;
  if (ValidadePreco && Marcadas().size() > 1)
    throw Exception(QStringLiteral("Deve ser duplicado só um pedido de cada vez."));
  // The E.P.I. test covers the whole selection before the question, so one such requisition stops
  // the batch with nothing copied.
  const QList<int> linhas = LinhasOperacao();
  if (dm_.ChavesDV.Modulos.EPI)
    for (int l : linhas)
      if (dm_.NotaTemEPI(NuNotaDaLinha(l)))
        throw Exception(QStringLiteral("Requisição de E.P.I não pode ser duplicada. \n\rNova requisição deve ser "
                                       "lançada através da opção \"Lançamento\".\n\rNro da Requisição de E.P.I: ") +
                        ValorDaLinha(l, "NUMNOTA").toString() + QStringLiteral("."));
  if (!Sim(linhas.size() == 1 ? QStringLiteral("Duplicar a linha selecionada?")
                              : QStringLiteral("Duplicar as linhas selecionadas?")))
    return;
  TdmFaturamento& fat = DmFaturamento(dm_);
  {
    // The first row supplies the movement type, series and operation type for the whole batch.
    // With rows of types V and P, the preparation sees V.
    const QString tipMov = ValorDaLinha(linhas.first(), "TIPMOV").toString();
    // The price update question is requested for movement types P and V. Like DuplicandoNotas,
    // this must be set before Prepara and is cleared by the guard below.
    fat.PedeAtualizarPreco = tipMov == QLatin1String("P") || tipMov == QLatin1String("V");
    fat.DuplicandoNotas = true;
    struct Limpa {
      TdmFaturamento& f;
      ~Limpa() { f.DuplicandoNotas = f.PedeAtualizarPreco = false; }
    } limpa{fat};
    fat.DefineTOPDestino(0);
    if (!RegistroPrepNota::Instancia().Prepara(fat, QString(Letra), ValorDaLinha(linhas.first(), "SERIENOTA").toString(),
                                               static_cast<int>(ValorDaLinha(linhas.first(), "CODTIPOPER").toLongLong()),
                                               false, true, 0))
      throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
  }
  qint64 ultima = 0;
  {
    // Locals are destroyed in reverse order: fecha, declared later, first clears the marks and
    // closes the query, and then this object enables the grid. The user therefore cannot act on
    // the old rows in between.
    frmSelecaoNotas::Reabilita controles(griSel);
    struct Fecha {
      TfrmSelecao& h;
      ~Fecha() {
        h.mnuDesmarcarTodosClick();
        h.queSel->Close();
      }
    } fecha{*this};
    for (int l : linhas) {
      const qint64 nuNota = NuNotaDaLinha(l);
      // The throw leaves the whole handler: rows after this one are not copied and no note is
      // opened, while the guards still close the query and enable the grid.
      if (ValorDaLinha(l, "RETDATACRITICA").toString() == QLatin1String("S"))
        throw Exception(QStringLiteral("Pedido nro %1 está marcado com Restrição de Data Crítica e não pode ser "
                                       "duplicado.")
                            .arg(nuNota));
      const QVariantMap nota = frmSelecaoNotas::DadosNota(dm_.dba, nuNota);
      const qint64 nova = fat.CopiaNota(nuNota, 0, QString());
      // Skipping here keeps ultima on the last note that was really created, and keeps the update
      // below from running with note number 0.
      if (nova == 0) continue;
      ultima = nova;
      // Detaches the new note, not its source, from the load order and carrier, so it has to wait
      // until CopiaNota has returned the new number.
      if (LimpaOrdemCarga) {
        db::Transaction t(dm_.dba);
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET ORDEMCARGA = 0, CODPARCTRANSP = 0 WHERE NUNOTA = :NUNOTA"),
                        conv::Nota(nova));
        t.Commit();
      }
      const QVariant dtVal = nota.value(QStringLiteral("DTVAL"));
      // floor drops the time of day, so a note stays valid through its whole last day. With a
      // validity of 45000.0, a server date of 45000.9 gives 45000 > 45000, not expired; 45001.2
      // gives 45001 > 45000, expired.
      if (ValidadePreco && !dtVal.isNull() &&
          std::floor(dm_.DataServidor()) > std::floor(os::FromQDateTime(dtVal.toDateTime())))
        fat.AtualizarPreco = true;
    }
  }
  if (ultima != 0) ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, ultima, this);
}

// ---- cancel and delete ------------------------------------------------------------------------

void TfrmSelecao::popCancelarClick() {
  if (!popCancelar->isEnabled() || !TemDados(queSel)) return;
  // Cancellation handles a single note, so more than one marked row is refused before anything is
  // read.
  if (Marcadas().size() > 1) throw Exception(QStringLiteral("O cancelamento deve ser feito nota a nota."));
  const qint64 nuNota = NuNotaDaLinha(LinhasOperacao().first());
  const QVariantMap nota = frmSelecaoNotas::DadosNota(dm_.dba, nuNota);
  if (conv::Texto(nota, "BASENUMERACAO") == QLatin1String("A"))
    throw Exception(QStringLiteral("Por determinação da SEFAZ é vedado o cancelamento de DAV."));
  // The WMS must allow it (it asks when a separation or receiving started).
  if (WMSAtivo && !RegistroDmWMS::Instancia().ValidaCancelamentoNota(nuNota, conv::Texto(nota, "TIPATUALWMS")))
    throw Exception(kCancelado);
  TdmCancelNota& cancela = CancelNota();
  // The module is reused between calls, so the reason is emptied before each cancellation;
  // otherwise the previous one could still be set.
  cancela.DefineMotivo(QString());
  // A note with grouped bank slips takes its own path: the ungrouping is confirmed first, then the
  // cancellation made for such notes replaces the plain CancelaNota.
  if (dm_.ChavesDV.Modulos.AgrupaBoleto && conv::Texto(nota, "AGRUPBOL") == QLatin1String("A")) {
    ConfirmaDesagruparBoletos(nuNota);
    CancelaNotaBoletoAgrupado(nuNota);
  } else {
    cancela.CancelaNota(nuNota, true);
  }
  mnuDesmarcarTodosClick();
  btnAplicarClick();
}

// Deletes the chosen notes one at a time, each in its own transaction. Inside the loop, continue
// skips one note and goes on, while a throw abandons the remaining ones; notes already committed
// stay deleted in both cases.
void TfrmSelecao::popExcluirClick() {
  if (!popExcluir->isEnabled() || !TemDados(queSel)) return;
  const QList<int> linhas = LinhasOperacao();
  if (!Sim(linhas.size() == 1 ? QStringLiteral("Excluir a linha selecionada?")
                              : QStringLiteral("Excluir as linhas selecionadas?")))
    return;
  const QString rotulo = queSel->FieldByName(QStringLiteral("NUMNOTA")).DisplayLabel;
  // The note numbers are gathered up front, so the deletion loop works from keys and does not
  // depend on grid rows.
  QList<qint64> notas;
  for (int l : linhas) notas << NuNotaDaLinha(l);
  // Checked for the whole selection before the first deletion: one note that is not the latest
  // movement refuses the batch.
  if (dm_.ChavesDV.Modulos.Otica) {
    const std::unique_ptr<TdmOtica> otica = RegistroDmOtica::Nova();
    for (int l : linhas)
      if (!otica->EhUltimaMovimentacao(NuNotaDaLinha(l)))
        throw Exception(rotulo + QStringLiteral(": ") + ValorDaLinha(l, "NUMNOTA").toString() +
                        QStringLiteral(".\n\rEsta é uma nota gerada a partir de um pedido com receituário.\n\r"
                                       "A exclusão só é permitida quando a nota é a última movimentação\n\r"
                                       "ou através da opção \"Ver Situação do Pedido\" para cancelar todas as notas."));
  }
  // A negative topFix_ means that the two parameters have not been read yet. They are read once
  // and kept, so a later change to them is not seen by this list. A value of 0 switches the
  // matching pair rule off.
  if (topFix_ < 0) {
    topFix_ = dm_.ParamInteiro(QStringLiteral("TOPFIX"));
    topFixCompl_ = dm_.ParamInteiro(QStringLiteral("TOPFIXCOMPL"));
  }
  const bool planoCestas = dm_.ParamLogico(QStringLiteral("UTILPLANCESTAS")) == QLatin1String("S");
  frmSelecaoNotas::Reabilita controles(griSel);
  // Refreshes the list on every exit, including a throw halfway through, since earlier notes may
  // already be gone. Being declared after controles, it runs before the grid is enabled.
  struct Reabre {
    TfrmSelecao& h;
    ~Reabre() {
      h.mnuDesmarcarTodosClick();
      // A destructor is noexcept by default, so an exception escaping from the refresh would end
      // the program. It is dropped here, which also lets the original error of an interrupted
      // deletion reach the caller.
      try {
        h.btnAplicarClick();
      } catch (...) {
      }
    }
  } reabre{*this};
  for (qint64 nuNota : notas) {
    // Each note is read again here, as it stands now.
    const QVariantMap nota = frmSelecaoNotas::DadosNota(dm_.dba, nuNota);
    // The note may have gone during this same loop. If a fixation note and its complement are both
    // selected, deleting the first takes the second along, and the second's turn finds no row.
    if (nota.isEmpty()) continue;
    const qint64 numNota = conv::Inteiro(nota, "NUMNOTA");
    if (conv::Texto(nota, "BASENUMERACAO") == QLatin1String("A"))
      throw Exception(QStringLiteral("É Proibido exclusão de pedido \"DAV\"."));
    if (dm_.ChavesDV.Modulos.PreVenda && conv::Texto(nota, "SERIENOTA") == QLatin1String("PV"))
      throw Exception(QStringLiteral("Não é permitido excluir pré-venda. \rTransforme-a em cupom e cancele."));
    // For a confirmed note, status L, the operation type's veto is tested first and skips the
    // note, unless the user may alter confirmed notes. Otherwise the user is asked, and a no ends
    // the batch.
    if (conv::Texto(nota, "STATUSNOTA") == QLatin1String("L")) {
      if (conv::Texto(nota, "ALTNFCONF") == QLatin1String("N") && !dm_.AlteraNotaConfirmada) {
        ui::ShowMessage((QStringLiteral("O ") + rotulo +
                         QStringLiteral(" %1 não pode ser excluído. O Tipo de Operação (TOP) não permite."))
                            .arg(numNota));
        continue;
      }
      if (!Sim((QStringLiteral("O ") + rotulo + QStringLiteral(" %1 já está confirmado. Continua com a exclusão?"))
                   .arg(numNota)))
        throw Exception(kCancelado);
    }
    TdmCancelNota& cancela = CancelNota();
    // A refusal from either fiscal check is turned into a message and skips this note alone, so
    // the other selected notes still get their turn.
    try {
      cancela.ValidaExclusaoNFe(nuNota, true);
      cancela.ValidaExclusaoNFSe(nuNota, true);
    } catch (const Exception& e) {
      // The final dots are removed because the message adds its own: "Nota autorizada.." becomes
      // "Nota autorizada" and is shown with a single dot. The reason is also the last argument
      // filled in, so a percent sequence within it is not taken for a placeholder.
      QString motivo = e.Message();
      while (motivo.endsWith(QLatin1Char('.'))) motivo.chop(1);
      ui::ShowMessage(
          (QStringLiteral("O ") + rotulo + QStringLiteral(" %1 não pode ser excluído. %2.")).arg(numNota).arg(motivo));
      continue;
    }
    // A fixation note and its complement go together.
    qint64 par = 0;
    const qint64 top = conv::Inteiro(nota, "CODTIPOPER");
    // The test against 0 keeps an unset parameter from matching a note whose operation type reads
    // as 0.
    if (topFix_ != 0 && top == topFix_) {
      if (!Sim(QStringLiteral("Esta é uma Nota de Fixação e sua exclusão implicará\rna exclusão também de sua Nota "
                              "de Complemento.")))
        throw Exception(kCancelado);
      // Follows the link from origin to derived note; the complement's branch below reads the same
      // row the other way. Without a usable number, par stays 0 and the note is deleted alone.
      par = dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA AND FIXACAO = 'N'"),
                                conv::Nota(nuNota))
                .toLongLong();
    } else if (topFixCompl_ != 0 && top == topFixCompl_) {
      if (!Sim(QStringLiteral("Esta é uma Nota de Complemento e sua exclusão implicará\rna exclusão também de sua "
                              "Nota de Fixação.")))
        throw Exception(kCancelado);
      par = dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND FIXACAO = 'N'"),
                                conv::Nota(nuNota))
                .toLongLong();
    }
    // Applies to list P and to notes that carry a warranty number. A confirmed contract blocks the
    // deletion of its order, which is skipped with a message.
    if (dm_.ChavesDV.Modulos.Garantia && Letra == QLatin1Char('P') && conv::Inteiro(nota, "NROGAR") != 0) {
      const QVariant conf = dm_.dba.SelectValue(QStringLiteral("SELECT CONFIRMADA FROM TGAGAR WHERE NROGAR = :NROGAR"),
                                                {{QStringLiteral("NROGAR"), conv::Int(conv::Inteiro(nota, "NROGAR"))}});
      if (conf.toString().trimmed() == QLatin1String("S")) {
        ui::ShowMessage(QStringLiteral("Pedido nro único: ") + QString::number(nuNota) +
                        QStringLiteral(" associado a um Contrato de Garantia/CPR já confirmado, não pode ser excluído."));
        continue;
      }
    }
    // One transaction per note: the module's own work runs in its savepoint,
    // and the pair and the basket-plan lines go with it or not at all.
    db::Transaction t(dm_.dba);
    // The warehouses, after every check that may skip the note and in its
    // transaction, so that the outside one is told only of a deletion that
    // happens: it is told (or refuses), the WMS must let a note it received
    // go.
    if (dm_.ChavesDV.Modulos.Wis) EnviaExclusaoWis(nuNota);
    if (WMSAtivo) {
      TdmWMS& wms = RegistroDmWMS::Instancia();
      const QString tip = conv::Texto(nota, "TIPATUALWMS");
      // Notes that never went to the WMS need no permission from it. A refusal thrown here leaves
      // before the deletion and the commit.
      if (wms.NotaEnviadaWMS(nuNota, tip)) wms.ValidaExclusaoNota(nuNota, tip);
    }
    if (cancela.EhPacoteTransferencia(nuNota)) {
      cancela.ExcluiPacoteTransferencia(nuNota, false);
    } else {
      // Both halves of a fixation pair are deleted before the single commit below, so a failure on
      // the second does not leave the first deleted by itself.
      cancela.CancelaExcluiNota(nuNota, false, false, false);
      if (par != 0) cancela.CancelaExcluiNota(par, false, false, false);
    }
    // Releases the basket-plan lines from the deleted note by setting their note number to null.
    // The null is bound with an explicit Integer type, since an empty QVariant carries none.
    if (planoCestas)
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFPLI SET NUNOTA = :NOTAVAZIA WHERE NUNOTA = :NUNOTA"),
                      {{QStringLiteral("NOTAVAZIA"), {QVariant(), db::FieldType::Integer}},
                       {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    t.Commit();
  }
}

// Runs inside the delete loop's transaction, so an exception from here stops that note's deletion
// before its commit. The note is read again because the caller passes just its number.
void TfrmSelecao::EnviaExclusaoWis(qint64 nuNota) {
  const QVariantMap nota = frmSelecaoNotas::DadosNota(dm_.dba, nuNota);
  if (nota.isEmpty()) return;
  const std::unique_ptr<TdmAdmPedidos> pedidos = RegistroDmAdmPedidos::Nova();
  const int codEmp = static_cast<int>(conv::Inteiro(nota, "CODEMP"));
  // The entry or exit cancellation of the outside warehouse, by the letter.
  switch (Letra.unicode()) {
    // C, D, L and V go through the entry call, which needs just the note; E, T and Q go through
    // the exit call, which also takes the company. The first argument varies with the letter, so a
    // new letter needs its own pair of call and code.
    case 'C': pedidos->EnviarEntradaWis(3, nuNota); break;
    case 'D': pedidos->EnviarEntradaWis(5, nuNota); break;
    case 'L': pedidos->EnviarEntradaWis(7, nuNota); break;
    case 'V': pedidos->EnviarEntradaWis(4, nuNota); break;
    case 'E': pedidos->EnviarSaidaWis(3, codEmp, 0, nuNota); break;
    case 'T': pedidos->EnviarSaidaWis(5, codEmp, 0, nuNota); break;
    case 'Q': pedidos->EnviarSaidaWis(7, codEmp, 0, nuNota); break;
    case 'P':
      // Orders send no cancellation: the method asks whether the order's company and load were
      // already sent, and refuses the deletion if so.
      if (pedidos->JaEnviadoWis(0, codEmp, conv::Inteiro(nota, "ORDEMCARGA"), false))
        throw Exception(QStringLiteral("Pedido enviado ao Wis não pode ser Cancelado/Excluido."));
      break;
    // Other letters have nothing to announce, and the deletion goes ahead.
    default: break;
  }
}

// ---- export ---------------------------------------------------------------------------------

void TfrmSelecao::popExportImpNotadepClick() {
  if (!TemDados(queSel)) return;
  QList<qint64> notas;
  for (int l : LinhasOperacao()) notas << NuNotaDaLinha(l);
  TfrmInsu001 f(this);
  f.PreparaParaNotas(notas);
  // When set, MostraExportacao takes the place of the modal dialog. The form is a local object, so
  // the callback must finish with it before returning.
  if (MostraExportacao) MostraExportacao(f);
  else f.exec();
}

// ---- requisition orders not pending -------------------------------------------------------------

void TfrmSelecao::MarcaComoNaoPendente() {
  if (!TemDados(queSel)) return;
  const QList<int> linhas = LinhasOperacao();
  if (!Sim(linhas.size() == 1 ? QStringLiteral("Marcar como NÃO pendente a linha selecionada?")
                              : QStringLiteral("Marcar como NÃO pendente as linhas selecionadas?\rATENÇÃO:\r"
                                               "NOTAS NÃO CONFIRMADAS NÃO SERÃO MARCADAS")))
    return;
  // An empty parameter means no restriction, which is why the text is tested apart from the set.
  // With text present, a note whose operation type is not in the set is skipped.
  const QString texto = dm_.ParamTexto(QStringLiteral("TOPALTPENDEN")).trimmed();
  const QSet<qint64> tops = selecao::ConjuntoTOPs(QStringLiteral("TOPALTPENDEN"), texto);
  for (int l : linhas) {
    const qint64 nuNota = NuNotaDaLinha(l);
    if (!texto.isEmpty() && !tops.contains(ValorDaLinha(l, "CODTIPOPER").toLongLong())) {
      ui::ShowMessage(QStringLiteral("Atenção ! Movimento de número ") + QString::number(nuNota) +
                      QStringLiteral(" tem operação não permitida pelo parâmetro TOPALTPENDEN"));
      continue;
    }
    if (dm_.ChavesDV.Modulos.WMS && RegistroDmWMS::Instancia().NotaEnviadaWMS(nuNota, QString())) {
      ui::ShowMessage(QStringLiteral("Atenção ! Movimento de número ") + QString::number(nuNota) +
                      QStringLiteral(" já foi enviado para o WMS. Não pode ficar como não pendente."));
      continue;
    }
    // The items change only with their header: a note not confirmed (or
    // no longer pending) keeps its items pending too.
    db::Transaction t(dm_.dba);
    // The affected-row count decides on the items. A note with STATUSNOTA other than L, or already
    // at PENDENTE = 'N', gives 0 and its items stay untouched, without a message.
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S'"
                                       " AND STATUSNOTA = 'L'"),
                        conv::Nota(nuNota)) > 0)
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S'"),
                      conv::Nota(nuNota));
    t.Commit();
  }
  // The marks are cleared before the filter is applied again, so the refreshed list starts without
  // a selection.
  mnuDesmarcarTodosClick();
  btnAplicarClick();
}

// ---- pop-up state -------------------------------------------------------------------------------

selecao::TLinhaMenu TfrmSelecao::LinhaMenuAtual() {
  selecao::TLinhaMenu l;
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  l.Letra = Letra;
  l.ListaAberta = queSel->Active();
  l.TemLinhas = TemDados(queSel);
  // The column name is the fallback; the field's display label replaces it when the query is open
  // and contains that column.
  l.RotuloOrdem = OrdemNotas.Coluna;
  if (db::Field* f = queSel->Active() ? queSel->FindField(OrdemNotas.Coluna) : nullptr) l.RotuloOrdem = f->DisplayLabel;
  l.NotaCopiada = dm_.CopiaNuNota != 0;
  l.DireitoImprimir = dm_.PodeExportarImprimir;
  l.ImpNFCentral = ImpNFCentral;
  l.Armazem = m.Armazem;
  l.Safra = dm_.ModoSafra;
  // Either source of a mail server is enough: the client's current host or the stored
  // configuration.
  l.SmtpConfigurado = !dm_.SmtpClient.Host.isEmpty() || !dm_.ConfigSMTP.ServidorSMTP.isEmpty();
  l.OpcaoNFe = m.NFe;
  l.OpcaoNFSe = m.NFSe;
  // Without rows there is no current note to read, so the note and operation type fields keep
  // their initial values and the query below is spared.
  if (!l.TemLinhas) return l;
  l.NuNota = conv::Inteiro(*queSel, "NUNOTA");
  l.StatusNota = conv::Texto(*queSel, "STATUSNOTA");
  // One query fetches the operation type's flags and counts the note's TGMTRA rows and the notes
  // derived from it. It runs each time the menu opens, so the state reflects the database and not
  // the loaded grid.
  const QList<QVariantMap> top = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT TPO.NFE, TPO.IMPNAOCONF, TPO.GERARTRANSF,"
                     " (SELECT COUNT(*) FROM TGMTRA T WHERE T.NUNOTA = CAB.NUNOTA) AS ORCAMENTOS,"
                     " (SELECT COUNT(*) FROM TGFVAR V WHERE V.NUNOTAORIG = CAB.NUNOTA) AS DERIVADAS"
                     " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                     " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(l.NuNota), true);
  if (!top.isEmpty()) {
    const QVariantMap& t = top.first();
    l.TopNFe = conv::Texto(t, "NFE");
    l.ImpNaoConf = conv::Texto(t, "IMPNAOCONF");
    l.GerarTransf = conv::Texto(t, "GERARTRANSF");
    l.TemOrcamento = conv::Inteiro(t, "ORCAMENTOS") > 0;
    l.TemDerivada = conv::Inteiro(t, "DERIVADAS") > 0;
  }
  return l;
}

// Copies the computed state onto the menu items. Copy, cancel and delete are not touched here:
// they keep the state their rights gave them at creation.
void TfrmSelecao::popItemPopup() {
  const selecao::TEstadoMenu e = selecao::EstadoMenu(LinhaMenuAtual());
  Pesquisar->setEnabled(e.PesquisarHabilitado);
  Pesquisar->setText(e.PesquisarTexto);
  popColar->setEnabled(e.Colar);
  // The rule's answer is combined with the insert right; without that, opening the menu would
  // enable an item that CriaAcoesNotas had disabled.
  popDuplicar->setEnabled(PodeIncluir && e.Duplicar);
  popEtiquetasProduto->setEnabled(e.Etiquetas);
  popExportImpNotadep->setEnabled(e.Exportacao);
  mnuReimprimirNota->setEnabled(e.ReimprimirNota);
  // Items hidden elsewhere are left as they are; this method does not decide on their visibility.
  if (popEnviaEMAIL->isVisible()) popEnviaEMAIL->setEnabled(e.EnviaEmail);
  if (popExcLibOrc->isVisible()) popExcLibOrc->setEnabled(e.ExcLibOrc);
  mnuImpNota->setText(e.ImprimirNotaTexto);
  mnuImpNota->setEnabled(e.ImprimirNota);
  popImprimirEtiquetas->setEnabled(e.Etiquetas);
  // A submenu's entry in its parent is controlled through menuAction(). Calling setVisible on the
  // QMenu itself would open or close it as a pop-up window.
  popNFe->menuAction()->setVisible(e.NFeVisivel);
  if (e.NFeVisivel) popNotaFiscalEletronicaNFE->setText(e.NFeTexto);
  popNFSe->menuAction()->setVisible(e.NFSeVisivel);
  popGerarTransf->setEnabled(e.GerarTransferencia);
  AjustaMenuConferencia();
}

/*
 * Turns an entry letter into the selection screen that fits it and adapts the common screen to
 * that kind of document. CriaSelecao picks the class; the constructors then apply the changes,
 * because each one calls its own class's FormCreate once its base is built. For the two classes
 * derived from TfrmSelReq this means that the requisition settings come first and are then partly
 * overwritten. The requisition-order screen also adds delivery actions, whose enabled state
 * follows the current row and the invoicing right.
 */
#include "commercial/central/frmSelecaoVariantes.h"
#include "commercial/central/frmSelPed.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Erros.h"

namespace {
namespace frmSelecaoVariantes {

// Called for requisitions and transfers; the two classes derived from TfrmSelReq get the same
// effect through its FormCreate.
void OcultaParceiros(TfrmSelecao& h) {
  for (QWidget* w : h.IntervaloParceiro) w->setVisible(false);
}

}  // namespace frmSelecaoVariantes
}  // namespace

// D and E share one class, and a letter without a case here goes to CriaSelecaoPedidos. The letter
// is passed on to the constructor, so the base of a shared class still receives the one that was
// asked for.
TfrmSelecao* CriaSelecao(QWidget* dono, QChar letra, QScrollArea* host) {
  switch (letra.unicode()) {
    case 'Q': return new TfrmSelReq(dono, letra, host);
    case 'J': return new TfrmSelPedReq(dono, letra, host);
    case 'L': return new TfrmSelDevReq(dono, letra, host);
    case 'Z': return new TfrmSelMod(dono, letra, host);
    case 'T': return new TfrmSelTra(dono, letra, host);
    case 'D':
    case 'E': return new TfrmSelDev(dono, letra, host);
    default: return CriaSelecaoPedidos(dono, letra, host);
  }
}

// ---- requisitions ------------------------------------------------------------------------------

TfrmSelReq::TfrmSelReq(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  FormCreate();
}

// Also runs while a TfrmSelPedReq or TfrmSelDevReq is being built, before their own FormCreate, so
// a change made here reaches those two screens unless they set the same property again.
void TfrmSelReq::FormCreate() {
  RotulosVariante.insert(QStringLiteral("NUMNOTA"), QStringLiteral("Nro Requisição"));
  for (const char* c : {"APELIDO", "DESCRTIPVENDA", "CODVEND", "CODTIPVENDA"}) ColunasOcultas.insert(QString::fromLatin1(c));
  Tag = 6;
  setWindowTitle(QStringLiteral("Seleção de Requisição"));
  pesPedido->setText(QStringLiteral(" Número da Requisição: "));
  frmSelecaoVariantes::OcultaParceiros(*this);
  pnlProdutos->setVisible(true);
  btnFaturar->setText(QStringLiteral("Devo&lver"));
  btnFaturar->setVisible(true);
}

TfrmSelPedReq::TfrmSelPedReq(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelReq(dono, letra, host) {
  FormCreate();
}

// Overwrites the Tag, caption and button text that TfrmSelReq::FormCreate has just set. The
// button's visibility, the hidden columns and the number's caption stay as the requisition screen
// left them.
void TfrmSelPedReq::FormCreate() {
  gruPend->setVisible(true);
  gruAprov->setVisible(true);
  Tag = 13;
  setWindowTitle(QStringLiteral("Seleção de Pedido de Requisição"));
  btnFaturar->setText(QStringLiteral("Entregar (F2)"));
  popEntregar = new QAction(QStringLiteral("Entregar ..."), this);
  popEntregar->setObjectName(QStringLiteral("popEntregar"));
  popEntregar->setShortcut(QKeySequence(Qt::Key_F2));
  popEntregar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  popMarcaComoNaoPendente = new QAction(QStringLiteral("Marcar como não pendente ..."), this);
  popMarcaComoNaoPendente->setObjectName(QStringLiteral("popMarcaComoNaoPendente"));
  popFatEmEstoqueDeixandoPendente = new QAction(QStringLiteral("Entregar pelo Estoque deixando pendente..."), this);
  popFatEmEstoqueDeixandoPendente->setObjectName(QStringLiteral("popFatEmEstoqueDeixandoPendente"));
  for (QAction* a : {popEntregar, popMarcaComoNaoPendente, popFatEmEstoqueDeixandoPendente}) popItem->addAction(a);
  // The action has to belong to the screen as well as to the menu: its shortcut context is the
  // widget with its children, so F2 works while the focus is inside the screen and the menu is
  // closed.
  addAction(popEntregar);
  connect(popEntregar, &QAction::triggered, this, [this] { Protegido([this] { btnFaturarClick(); }); });
  connect(popMarcaComoNaoPendente, &QAction::triggered, this,
          [this] { Protegido([this] { popMarcaComoNaoPendenteClick(); }); });
  connect(popFatEmEstoqueDeixandoPendente, &QAction::triggered, this,
          [this] { Protegido([this] { popFatEmEstoqueDeixandoPendenteClick(); }); });
  // After the hub's own rules (connected first).
  connect(popItem, &QMenu::aboutToShow, this, [this] { Protegido([this] { popItemPopup(); }); });
  // The query may already be open at this point, in which case its existing field is shown
  // directly; FindField covers a result without that column.
  if (db::Field* f = queSel->Active() ? queSel->FindField(QStringLiteral("PENDENTE")) : nullptr) f->Visible = true;
  RotulosVariante.insert(QStringLiteral("PENDENTE"), QStringLiteral("Pendente"));
  // Run once now so that the new actions start with the right state; otherwise they would stay
  // enabled, F2 included, until the menu is first opened.
  popItemPopup();
}

// Delivery copies the state of the invoicing button. The other two entries need the invoicing
// right and a current row with PENDENTE "S" and STATUSNOTA "L"; with PENDENTE "N", or an empty
// list, both are disabled. The row is read only after TemDados has confirmed that there is one.
void TfrmSelPedReq::popItemPopup() {
  popEntregar->setEnabled(btnFaturar->isEnabled());
  const bool linha = TemDados(queSel);
  const bool pendente = linha && conv::Texto(*queSel, "PENDENTE") == QLatin1String("S");
  const bool confirmada = linha && conv::Texto(*queSel, "STATUSNOTA") == QLatin1String("L");
  // Only a confirmed order is marked (an unconfirmed one, a rejected one
  // included, would stay pending): the entry is offered only for those.
  popMarcaComoNaoPendente->setEnabled(DireitoFaturar && pendente && confirmada);
  popFatEmEstoqueDeixandoPendente->setEnabled(DireitoFaturar && pendente && confirmada);
}

void TfrmSelPedReq::popMarcaComoNaoPendenteClick() { MarcaComoNaoPendente(); }

void TfrmSelPedReq::popFatEmEstoqueDeixandoPendenteClick() {
  if (!DireitoFaturar || !TemDados(queSel)) return;
  // The date is asked for before the modes are switched on, so an exception raised while asking
  // leaves the billing module untouched.
  const TDateTime data = PedeDataFaturamento(popFatEmEstoqueDeixandoPendente->objectName());
  TdmFaturamento& fat = DmFaturamento(DmTSI());
  // Declared before the flags are set, so its destructor clears them on a normal return and also
  // when Faturar throws. It sets both to false rather than restoring earlier values.
  struct Modos {
    TdmFaturamento& f;
    ~Modos() {
      f.FaturandoProdutosEstoque = false;
      f.DeixandoPendente = false;
    }
  } modos{fat};
  fat.FaturandoProdutosEstoque = true;
  fat.DeixandoPendente = true;
  Faturar(false, false, false, data);
}

TfrmSelDevReq::TfrmSelDevReq(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelReq(dono, letra, host) {
  FormCreate();
}

void TfrmSelDevReq::FormCreate() {
  Tag = 14;
  setWindowTitle(QStringLiteral("Seleção de Devolução de Requisição"));
  btnFaturar->setVisible(false);
}

// ---- models, transfers, returns --------------------------------------------------------------

TfrmSelMod::TfrmSelMod(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  FormCreate();
}

void TfrmSelMod::FormCreate() {
  Tag = 5;
  setWindowTitle(QStringLiteral("Seleção de Modelos"));
  for (const char* c : {"STATUSNOTA", "DTNEG", "VLRNOTA", "DESCRTIPVENDA"}) ColunasOcultas.insert(QString::fromLatin1(c));
  for (QAction* a : {popCancelar, popLiberacao, popCopiar, popEtiquetasProduto, popEtiquetasParceiro, mnuReimprimirNota})
    a->setVisible(false);
  popVerProdutos->setVisible(false);
  pnlProdutos->setVisible(false);
  // Models of any date and any pending or approval state, listed at once.
  for (QCheckBox* c : {chkPendentes, chkNaoPendentes, chkAprovados, chkNaoAprovados}) c->setChecked(true);
  // The empty-list notice is switched off just for the first listing. The guard turns it on again
  // when this method is left, even by an exception from btnAplicarClick.
  AvisaListaVazia = false;
  struct Volta {
    TfrmSelecao& h;
    ~Volta() { h.AvisaListaVazia = true; }
  } volta{*this};
  // Has to come last: the listing runs with the check boxes and hidden columns set above.
  btnAplicarClick();
}

TfrmSelTra::TfrmSelTra(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  FormCreate();
}

void TfrmSelTra::FormCreate() {
  RotulosVariante.insert(QStringLiteral("NUMNOTA"), QStringLiteral("Nro Transferência"));
  frmSelecaoVariantes::OcultaParceiros(*this);
  Tag = 4;
  setWindowTitle(QStringLiteral("Seleção de Transferência"));
  pesPedido->setText(QStringLiteral(" Número da Transferência: "));
  for (const char* c : {"DESCRTIPVENDA", "CODPARCTRANSP", "ORDEMCARGA", "SEQCARGA", "CODTIPVENDA"})
    ColunasOcultas.insert(QString::fromLatin1(c));
  pnlProdutos->setVisible(true);
}

TfrmSelDev::TfrmSelDev(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  FormCreate();
}

void TfrmSelDev::FormCreate() {
  RotulosVariante.insert(QStringLiteral("NUMNOTA"), QStringLiteral("Nro Devolução"));
  Tag = 3;
  setWindowTitle(QStringLiteral("Seleção de Devoluções"));
  pesPedido->setText(QStringLiteral(" Número da Devolução: "));
  for (const char* c : {"CODPARCTRANSP", "ORDEMCARGA", "SEQCARGA"}) ColunasOcultas.insert(QString::fromLatin1(c));
  popEtiquetasProduto->setVisible(true);
  // Product labels need both the invoicing right and the user's permission to export or print;
  // here both are read once, when the screen is created.
  popEtiquetasProduto->setEnabled(DireitoFaturar && DmTSI().PodeExportarImprimir);
  pnlProdutos->setVisible(true);
}

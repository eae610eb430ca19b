/*
 * Builds a window base with a framed work area above a button bar of fixed height. The constructor
 * puts four thin margins around pnlCentro in a three-by-three grid, and the stretch factors give
 * spare room to the centre. The first showEvent then rearranges the tab order, once the controls
 * of the derived window exist.
 */
#include "base/tovPnl.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

namespace {

// Only the thickness is fixed; the grid decides the length.
QWidget* Margem(QWidget* dono, const char* nome, bool horizontal) {
  auto* w = new QWidget(dono);
  w->setObjectName(QLatin1String(nome));
  if (horizontal) w->setFixedHeight(4);
  else w->setFixedWidth(4);
  return w;
}

// Whether w lies inside the container.
bool Dentro(const QWidget* w, const QWidget* container) {
  // The walk starts at w itself, so the container counts as lying inside itself.
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p == container) return true;
  return false;
}

}  // namespace

TfTovPnl::TfTovPnl(QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("fTovPnl"));
  auto* principal = new QVBoxLayout(this);
  principal->setContentsMargins(0, 0, 0, 0);
  principal->setSpacing(0);

  pnlTudo = new QFrame(this);
  pnlTudo->setObjectName(QStringLiteral("pnlTudo"));
  pnlTudo->setFrameStyle(QFrame::Box | QFrame::Plain);
  pnlTudo->setLineWidth(1);
  auto* grade = new QGridLayout(pnlTudo);
  grade->setContentsMargins(0, 0, 0, 0);
  grade->setSpacing(0);
  pnlMargemTop = Margem(pnlTudo, "pnlMargemTop", true);
  pnlMargemRight = Margem(pnlTudo, "pnlMargemRight", false);
  pnlMargemBottom = Margem(pnlTudo, "pnlMargemBottom", true);
  pnlMargemLeft = Margem(pnlTudo, "pnlMargemLeft", false);
  pnlCentro = new QFrame(pnlTudo);
  pnlCentro->setObjectName(QStringLiteral("pnlCentro"));
  pnlCentro->setFrameStyle(QFrame::Panel | QFrame::Raised);
  grade->addWidget(pnlMargemTop, 0, 0, 1, 3);
  grade->addWidget(pnlMargemLeft, 1, 0);
  grade->addWidget(pnlCentro, 1, 1);
  grade->addWidget(pnlMargemRight, 1, 2);
  grade->addWidget(pnlMargemBottom, 2, 0, 1, 3);
  grade->setRowStretch(1, 1);
  grade->setColumnStretch(1, 1);

  pnlBotoes = new QFrame(this);
  pnlBotoes->setObjectName(QStringLiteral("pnlBotoes"));
  pnlBotoes->setFrameStyle(QFrame::NoFrame);
  pnlBotoes->setFixedHeight(37);

  principal->addWidget(pnlTudo, 1);
  principal->addWidget(pnlBotoes);
}

void TfTovPnl::showEvent(QShowEvent* e) {
  // The button bar comes first in tab order, before the controls the derived
  // dialog placed on pnlCentro (widgets join the tab chain in creation
  // order, so the chain is rearranged once every control exists).
  if (!ordemTab_) {
    // Set once and not cleared, so later shows keep the order, and controls added afterwards are
    // not rearranged.
    ordemTab_ = true;
    QList<QWidget*> botoes, resto;
    QWidget* w = this;
    // The focus chain is circular, so coming back to this window ends the walk.
    while ((w = w->nextInFocusChain()) != this) {
      if (!(w->focusPolicy() & Qt::TabFocus)) continue;
      (Dentro(w, pnlBotoes) ? botoes : resto) << w;
    }
    const QList<QWidget*> ordem = botoes + resto;
    // Each pair links a control to the one before it: buttons B1 and B2 and field C1 give B1 to
    // B2, then B2 to C1. With fewer than two controls nothing is linked.
    for (int i = 1; i < ordem.size(); ++i) setTabOrder(ordem[i - 1], ordem[i]);
  }
  TfTovr1Mod::showEvent(e);
}

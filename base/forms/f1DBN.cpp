/*
 * Adds pages to the register screen and moves past disabled ones. The F6 and F7 actions only ask
 * the tab widget for the neighbouring index; its currentChanged signal then leads to
 * pagDBN1Change, which looks for an enabled page. paginaAnterior_ links the two steps, as it tells
 * the direction of travel and where to return.
 */
#include "base/forms/f1DBN.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"

Tf1DBN::Tf1DBN(QWidget* parent) : TfTovr1DB(parent) {
  setObjectName(QStringLiteral("f1DBN"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pnlDBS1 = new QFrame(this);
  pnlDBS1->setObjectName(QStringLiteral("pnlDBS1"));
  layout->addWidget(pnlDBS1);
  auto* interno = new QVBoxLayout(pnlDBS1);
  interno->setContentsMargins(0, 0, 0, 0);
  pagDBN1 = new QTabWidget(pnlDBS1);
  pagDBN1->setObjectName(QStringLiteral("pagDBN1"));
  interno->addWidget(pagDBN1);
  tbs001 = new QWidget(pagDBN1);
  tbs001->setObjectName(QStringLiteral("tbs001"));
  pagDBN1->addTab(tbs001, QString());
  nPag = popProp->addSeparator();
  nPag->setObjectName(QStringLiteral("nPag"));
  popPagAnt = popProp->addAction(QStringLiteral("Página anterior"));
  popPagAnt->setObjectName(QStringLiteral("popPagAnt"));
  popPagAnt->setShortcut(QKeySequence(Qt::Key_F6));
  popProxPag = popProp->addAction(QStringLiteral("Próxima página"));
  popProxPag->setObjectName(QStringLiteral("popProxPag"));
  popProxPag->setShortcut(QKeySequence(Qt::Key_F7));
  // Added to the screen as well as to the menu, so that F6 and F7 work with the menu closed.
  addAction(popPagAnt);
  addAction(popProxPag);
  connect(popPagAnt, &QAction::triggered, this, [this] { popPagAntClick(); });
  connect(popProxPag, &QAction::triggered, this, [this] { popProxPagClick(); });
  connect(pagDBN1, &QTabWidget::currentChanged, this, [this](int i) { pagDBN1Change(i); });
}

void Tf1DBN::FormCreate() {
  TfTovr1DB::FormCreate();
  pagDBN1->setCurrentIndex(0);
  paginaAnterior_ = 0;
}

void Tf1DBN::dsetSingleAfterInsert() {
  if (dsetSingle->State() == db::DataSetState::Insert && !gri1->isVisible() && CampoCodigo())
    pagDBN1->setCurrentIndex(0);
  TfTovr1DB::dsetSingleAfterInsert();
}

void Tf1DBN::popPagAntClick() {
  if (pagDBN1->currentIndex() > 0) pagDBN1->setCurrentIndex(pagDBN1->currentIndex() - 1);
}

void Tf1DBN::popProxPagClick() {
  if (pagDBN1->currentIndex() < pagDBN1->count() - 1) pagDBN1->setCurrentIndex(pagDBN1->currentIndex() + 1);
}

void Tf1DBN::pagDBN1Change(int indice) {
  const int passo = indice >= paginaAnterior_ ? 1 : -1;
  int i = indice;
  while (i >= 0 && i < pagDBN1->count() && !pagDBN1->isTabEnabled(i)) i += passo;
  if (i < 0 || i >= pagDBN1->count()) i = paginaAnterior_;  // nowhere to go: stay
  // Stored before setCurrentIndex, which calls this method again through currentChanged. From page
  // 0, with page 1 disabled and page 2 enabled, F7 gives indice 1 and i 2; the second call finds
  // indice 2 equal to paginaAnterior_ and changes nothing.
  paginaAnterior_ = i;
  if (i != indice) pagDBN1->setCurrentIndex(i);
}

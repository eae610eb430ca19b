/*
 * Turns the reordering dialog into a two-list one for choosing which rows of a record panel are
 * shown. Moving an item between the lists leaves its row's Visible flag as it was; btnOKClick
 * writes the flags from the two lists and then has the panel lay out the visible rows. Hiding goes
 * through btnGoOneClick, which checks the last visible item and required fields, and showing goes
 * through Traz. Both place items with Insere and refresh the buttons afterwards.
 */
#include "base/forms/DBInspVisDlg.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

#include "base/forms/DBInsp.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

TfDBInspVisDlg::TfDBInspVisDlg(QWidget* parent) : TfDBInspPosDlg(parent) {
  setObjectName(QStringLiteral("fDBInspVisDlg"));
  setWindowTitle(QStringLiteral("Campos"));
  labCampos->setText(QStringLiteral("Campos Visíveis:"));
  lisCampos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Items are placed here by their rows' ControlOrder, so the base's dragging and arrow buttons
  // are turned off.
  lisCampos->setDragDropMode(QAbstractItemView::NoDragDrop);
  btnUp->hide();
  btnDown->hide();

  auto* caixa = static_cast<QVBoxLayout*>(layout());
  // Item 1 of the outer layout is the row of list and arrows that the base constructor adds after
  // its label; changing the order there breaks this cast.
  auto* meio = static_cast<QHBoxLayout*>(caixa->itemAt(1)->layout());
  auto* centro = new QVBoxLayout;
  btnGoOne = new QPushButton(QStringLiteral(">"), this);
  btnGoOne->setObjectName(QStringLiteral("btnGoOne"));
  btnComeOne = new QPushButton(QStringLiteral("<"), this);
  btnComeOne->setObjectName(QStringLiteral("btnComeOne"));
  btnComeAll = new QPushButton(QStringLiteral("<<"), this);
  btnComeAll->setObjectName(QStringLiteral("btnComeAll"));
  centro->addStretch(1);
  for (QPushButton* b : {btnGoOne, btnComeOne, btnComeAll}) {
    b->setAutoDefault(false);
    b->setFixedWidth(32);
    centro->addWidget(b);
  }
  centro->addStretch(1);
  meio->addLayout(centro);
  auto* direita = new QVBoxLayout;
  labInv = new QLabel(QStringLiteral("Campos Invisíveis:"), this);
  labInv->setObjectName(QStringLiteral("labInv"));
  lisInv = new QListWidget(this);
  lisInv->setObjectName(QStringLiteral("lisInv"));
  lisInv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  labInv->setBuddy(lisInv);
  direita->addWidget(labInv);
  direita->addWidget(lisInv, 1);
  meio->addLayout(direita, 1);
  // The bevel frames the list that has the focus.
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Bevel1->hide();
  lisCampos->installEventFilter(this);
  lisInv->installEventFilter(this);
  sb = new QStatusBar(this);
  sb->setObjectName(QStringLiteral("sb"));
  caixa->addWidget(sb);

  connect(btnGoOne, &QPushButton::clicked, this, [this] { Protegido([this] { btnGoOneClick(); }); });
  connect(btnComeOne, &QPushButton::clicked, this, [this] { Protegido([this] { btnComeOneClick(); }); });
  connect(btnComeAll, &QPushButton::clicked, this, [this] { Protegido([this] { btnComeAllClick(); }); });
  connect(lisCampos, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { btnGoOneClick(); }); });
  connect(lisInv, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { btnComeOneClick(); }); });
  resize(480, 320);
}

void TfDBInspVisDlg::Prepara(TDBInspector& inspetor, TDBLine* atual) {
  TfDBInspPosDlg::Prepara(inspetor, atual);
  lisInv->clear();
  for (TDBLine* l : inspetor.Lines().PorOrdem()) {
    // Hidden rows are listed even without a field, while the base lists visible rows only when
    // they have one. A visible row without a field is thus in neither list and keeps its flag on
    // OK.
    if (l->Visible) continue;
    auto* item = new QListWidgetItem(l->Rotulo(), lisInv);
    item->setData(Qt::UserRole, l->FieldName());
  }
  if (lisInv->count() > 0) lisInv->setCurrentRow(lisInv->count() - 1);
  AtualizaBotoes();
}

void TfDBInspVisDlg::AtualizaBotoes() {
  btnGoOne->setEnabled(lisCampos->count() >= 2);
  btnComeOne->setEnabled(lisInv->count() >= 1);
  btnComeAll->setEnabled(lisInv->count() >= 1);
}

// A row of order 7 going into a list of 3 items lands at index 3, the end; an item whose row is
// not found goes to the end too.
void TfDBInspVisDlg::Insere(QListWidget* lista, QListWidgetItem* item) {
  TDBLine* l = LinhaDoItem(item);
  const int ordem = l ? l->ControlOrder() : lista->count();
  lista->insertItem(std::min(ordem, lista->count()), item);
}

void TfDBInspVisDlg::btnGoOneClick() {
  QList<QListWidgetItem*> itens = lisCampos->selectedItems();
  if (itens.isEmpty() && lisCampos->currentItem()) itens << lisCampos->currentItem();
  // The selection comes in no promised order, so the items are sorted to move from top to bottom.
  std::sort(itens.begin(), itens.end(),
            [this](QListWidgetItem* a, QListWidgetItem* b) { return lisCampos->row(a) < lisCampos->row(b); });
  for (QListWidgetItem* item : itens) {
    // Tested for each item, since a double click gets here even with the button disabled and a
    // selection can cover the whole list: with three of three selected, two move and the third
    // raises. The moves already made stay.
    if (lisCampos->count() <= 1) throw Exception(QStringLiteral("Pelo menos um campo deve estar visível!"));
    TDBLine* l = LinhaDoItem(item);
    if (!l) continue;
    if (db::Field* f = l->Campo(); f && f->Required) {
      // A non-null row means that LinhaDoItem found insp_ alive, so it needs no test of its own
      // here. A declined question ends the loop for the remaining items too.
      if (!insp_->PerguntaValorPadrao(*l)) return;
      if (l->ValorDefault().isEmpty()) throw Exception(QStringLiteral("Campo obrigatório não pode ficar sem valor"));
    }
    Insere(lisInv, lisCampos->takeItem(lisCampos->row(item)));
    AtualizaBotoes();
  }
  AtualizaBotoes();
}

void TfDBInspVisDlg::Traz(const QList<QListWidgetItem*>& itens) {
  // The row is looked up anew for each item, because every item taken shifts those below it.
  for (QListWidgetItem* item : itens) Insere(lisCampos, lisInv->takeItem(lisInv->row(item)));
  AtualizaBotoes();
}

void TfDBInspVisDlg::btnComeOneClick() {
  QList<QListWidgetItem*> itens = lisInv->selectedItems();
  if (itens.isEmpty() && lisInv->currentItem()) itens << lisInv->currentItem();
  Traz(itens);
}

void TfDBInspVisDlg::btnComeAllClick() {
  QList<QListWidgetItem*> itens;
  for (int i = 0; i < lisInv->count(); ++i) itens << lisInv->item(i);
  Traz(itens);
}

// Does not call the base version, so it lays out and accepts by itself. The flags are set first,
// so that the panel already has them when PosicionaVisiveis runs.
void TfDBInspVisDlg::btnOKClick() {
  sb->showMessage(QStringLiteral("Atualizando a tela, aguarde..."));
  if (insp_) {
    for (TDBLine* l : LinhasDaLista(lisInv)) l->Visible = false;
    const std::vector<TDBLine*> visiveis = LinhasDaLista(lisCampos);
    for (TDBLine* l : visiveis) l->Visible = true;
    insp_->PosicionaVisiveis(visiveis);
  }
  sb->showMessage(QStringLiteral("Pronto!"));
  accept();
}

bool TfDBInspVisDlg::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn && (o == lisCampos || o == lisInv)) {
    auto* lista = static_cast<QWidget*>(o);
    Bevel1->setGeometry(lista->geometry().adjusted(-2, -2, 2, 2));
    Bevel1->setParent(lista->parentWidget());
    Bevel1->show();
    Bevel1->raise();
  }
  return TfDBInspPosDlg::eventFilter(o, e);
}

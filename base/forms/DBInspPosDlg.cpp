/*
 * Lets the user change the order of a record panel's visible rows in a list. Prepara must fill the
 * list first; an item keeps only its row's field name, and LinhaDoItem turns that name back into a
 * row when one is needed. The arrow buttons go through MoveItem and a drag through Arrastado, and
 * both write the new position to the row at once. btnOKClick then hands the rows, in list order,
 * to the panel for the layout.
 */
#include "base/forms/DBInspPosDlg.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "base/forms/DBInsp.h"
#include "platform/Erros.h"

TfDBInspPosDlg::TfDBInspPosDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fDBInspPosDlg"));
  setWindowTitle(QStringLiteral("Reposicionando"));
  auto* caixa = new QVBoxLayout(this);
  labCampos = new QLabel(QStringLiteral("Campos:"), this);
  labCampos->setObjectName(QStringLiteral("labCampos"));
  caixa->addWidget(labCampos);
  auto* meio = new QHBoxLayout;
  lisCampos = new QListWidget(this);
  lisCampos->setObjectName(QStringLiteral("lisCampos"));
  lisCampos->setDragDropMode(QAbstractItemView::InternalMove);
  labCampos->setBuddy(lisCampos);
  meio->addWidget(lisCampos, 1);
  auto* setas = new QVBoxLayout;
  btnUp = new QPushButton(QString(QChar(0x25B2)), this);
  btnUp->setObjectName(QStringLiteral("btnUp"));
  btnDown = new QPushButton(QString(QChar(0x25BC)), this);
  btnDown->setObjectName(QStringLiteral("btnDown"));
  // A dialog's push buttons answer Enter when focused unless autoDefault is off; here Enter stays
  // with btnOK.
  for (QPushButton* b : {btnUp, btnDown}) {
    b->setAutoDefault(false);
    b->setFixedWidth(28);
  }
  setas->addStretch(1);
  setas->addWidget(btnUp);
  setas->addWidget(btnDown);
  setas->addStretch(1);
  meio->addLayout(setas);
  caixa->addLayout(meio, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("&Ok"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancela = new QPushButton(QStringLiteral("&Cancelar"), this);
  btnCancela->setObjectName(QStringLiteral("btnCancela"));
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancela);
  caixa->addLayout(botoes);
  connect(btnUp, &QPushButton::clicked, this, [this] { Protegido([this] { btnUpClick(); }); });
  connect(btnDown, &QPushButton::clicked, this, [this] { Protegido([this] { btnDownClick(); }); });
  // btnOKClick is virtual, so a derived dialog's own version runs from this connection.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, &QDialog::reject);
  connect(lisCampos->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int inicio, int, const QModelIndex&, int destino) {
            if (!movendo_) Protegido([&] { Arrastado(inicio, destino); });
          });
  resize(260, 300);
}

void TfDBInspPosDlg::Prepara(TDBInspector& inspetor, TDBLine* atual) {
  insp_ = &inspetor;
  lisCampos->clear();
  for (TDBLine* l : inspetor.Lines().PorOrdem()) {
    if (!l->Visible || !l->Campo()) continue;
    auto* item = new QListWidgetItem(l->Rotulo(), lisCampos);
    item->setData(Qt::UserRole, l->FieldName());
    if (l == atual) lisCampos->setCurrentItem(item);
  }
  // When atual is null or not listed, the first row is selected, so the arrow buttons have an item
  // to act on.
  if (!lisCampos->currentItem() && lisCampos->count() > 0) lisCampos->setCurrentRow(0);
}

// insp_ is a QPointer and turns null when the panel is destroyed; the answer is then null, as for
// a null item.
TDBLine* TfDBInspPosDlg::LinhaDoItem(const QListWidgetItem* item) const {
  if (!item || !insp_) return nullptr;
  return insp_->Lines().LinhaPorCampo(item->data(Qt::UserRole).toString());
}

std::vector<TDBLine*> TfDBInspPosDlg::LinhasDaLista(const QListWidget* lista) const {
  std::vector<TDBLine*> r;
  for (int i = 0; i < lista->count(); ++i)
    if (TDBLine* l = LinhaDoItem(lista->item(i))) r.push_back(l);
  return r;
}

void TfDBInspPosDlg::MoveItem(int de, int para) {
  if (de == para || de < 0 || para < 0 || de >= lisCampos->count() || para >= lisCampos->count()) return;
  // Both rows are read before the list changes, because the indexes shift once the item is taken
  // out.
  TDBLine* linha = LinhaDoItem(lisCampos->item(de));
  TDBLine* passada = LinhaDoItem(lisCampos->item(para));
  movendo_ = true;
  QListWidgetItem* item = lisCampos->takeItem(de);
  lisCampos->insertItem(para, item);
  lisCampos->setCurrentItem(item);
  movendo_ = false;
  if (linha && passada) linha->SetControlOrder(passada->ControlOrder());
}

// rowsMoved gives the destination as the row in front of which the item goes, counted before the
// move, so a downward move lands one place earlier. From 1 to 4 the item stands at 3 and the
// passed row at 2; from 3 to 1 it stands at 1 and the passed row at 2.
void TfDBInspPosDlg::Arrastado(int de, int destino) {
  // The item now stands at its new place; the row it passed is beside it.
  const int nova = destino > de ? destino - 1 : destino;
  const int passada = destino > de ? nova - 1 : nova + 1;
  TDBLine* linha = LinhaDoItem(lisCampos->item(nova));
  TDBLine* outra = LinhaDoItem(lisCampos->item(passada));
  if (linha && outra) linha->SetControlOrder(outra->ControlOrder());
}

void TfDBInspPosDlg::btnUpClick() {
  const int i = lisCampos->currentRow();
  if (i > 0) MoveItem(i, i - 1);
}

void TfDBInspPosDlg::btnDownClick() {
  const int i = lisCampos->currentRow();
  if (i >= 0 && i + 1 < lisCampos->count()) MoveItem(i, i + 1);
}

void TfDBInspPosDlg::btnOKClick() {
  if (insp_) insp_->PosicionaVisiveis(LinhasDaLista(lisCampos));
  accept();
}

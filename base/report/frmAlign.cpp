/*
 * Builds the alignment dialog and reports which radio button is chosen in each of its two groups.
 * Button ids equal list positions, so the checked id is directly the item number that the header
 * turns into a mode. OK only closes the dialog as accepted; the caller then reads the choice.
 */
#include "base/report/frmAlign.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/tovPnl.h"
#include "platform/Erros.h"

namespace {

// The caption box must already have its object name, since buttons are named from it ("grpHor0",
// "grpHor1"), and the list must not be empty.
QButtonGroup* GrupoAlinhamento(QGroupBox* caixa, const QStringList& itens) {
  auto* grupo = new QButtonGroup(caixa);
  auto* lay = new QVBoxLayout(caixa);
  for (int i = 0; i < itens.size(); ++i) {
    auto* r = new QRadioButton(itens[i], caixa);
    r->setObjectName(caixa->objectName() + QString::number(i));
    grupo->addButton(r, i);
    lay->addWidget(r);
  }
  // An exclusive group starts with nothing checked, and checkedId() would then answer -1; item 0
  // avoids that.
  grupo->button(0)->setChecked(true);
  return grupo;
}

}  // namespace

TfrmAlign::TfrmAlign(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmAlign"));
  setWindowTitle(QStringLiteral("Alinhamento"));
  btnHelp->setVisible(false);

  grpHor = new QGroupBox(QStringLiteral(" Horizontal "), pnlCentro);
  grpHor->setObjectName(QStringLiteral("grpHor"));
  hor_ = GrupoAlinhamento(grpHor, {QStringLiteral("Sem Alteração"), QStringLiteral("Lado Esquerdo"), QStringLiteral("Centro"),
                        QStringLiteral("Lado Direito"), QStringLiteral("Igualar Espaço"),
                        QStringLiteral("Centro da Janela")});
  grpVert = new QGroupBox(QStringLiteral(" Vertical "), pnlCentro);
  grpVert->setObjectName(QStringLiteral("grpVert"));
  // The order of the captions is the contract with the modes: "Igualar Espaço" is item 4 here, so
  // ModoVertical() gives 10.
  vert_ = GrupoAlinhamento(grpVert, {QStringLiteral("Sem Alteração"), QStringLiteral("Topo"), QStringLiteral("Centro"),
                          QStringLiteral("Baixo"), QStringLiteral("Igualar Espaço"),
                          QStringLiteral("Centro da Janela")});
  auto* lay = new QHBoxLayout(pnlCentro);
  lay->addWidget(grpHor);
  lay->addWidget(grpVert);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([&] { btnOKClick(); }); });
}

int TfrmAlign::ItemHorizontal() const { return hor_->checkedId(); }
int TfrmAlign::ItemVertical() const { return vert_->checkedId(); }
// A number without a button is ignored and the previous choice stays.
void TfrmAlign::EscolheHorizontal(int item) {
  if (auto* b = hor_->button(item)) b->setChecked(true);
}
void TfrmAlign::EscolheVertical(int item) {
  if (auto* b = vert_->button(item)) b->setChecked(true);
}

void TfrmAlign::btnOKClick() { accept(); }

std::function<int(TfrmAlign&)> TfrmAlign::ExecutaModal = [](TfrmAlign& f) { return f.exec(); };

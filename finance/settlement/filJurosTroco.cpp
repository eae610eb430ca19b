/*
 * Asks how the part of a payment above a title's total is to be treated, and keeps the answer in a
 * small model. The radio buttons mirror the model's options by position: a button's id in the
 * group is its index in Modelo.Opcoes(), so the checked id can be handed to the model as the
 * choice. A caller gives the two amounts, may append the credit option, runs the dialog and then
 * reads the choice.
 */
#include "finance/settlement/filJurosTroco.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "finance/settlement/frmPrefCredito.h"
#include "platform/Erros.h"

TfilJurosTroco::TfilJurosTroco(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filJurosTroco"));
  setWindowTitle(QStringLiteral("Baixa"));
  btnHelp->hide();
  lblMensagem = new QLabel(QStringLiteral("Valor da baixa maior que o Valor do título."), pnlCentro);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  rdgOpcoes = new QGroupBox(QStringLiteral("Considerar a diferença como:"), pnlCentro);
  rdgOpcoes->setObjectName(QStringLiteral("rdgOpcoes"));
  opcoes_ = new QVBoxLayout(rdgOpcoes);
  grupo_ = new QButtonGroup(this);
  for (const QString& o : Modelo.Opcoes()) AdicionaOpcao(o);
  // The model must offer an option by now, as button(0) is used unchecked. With one button checked
  // in an exclusive group, checkedId() is a real index at OK.
  grupo_->button(0)->setChecked(true);
  lblDiferenca = new QLabel(QStringLiteral("Diferença:"), pnlCentro);
  lblDiferenca->setObjectName(QStringLiteral("lblDiferenca"));
  lblValorDiferenca = new QLabel(pnlCentro);
  lblValorDiferenca->setObjectName(QStringLiteral("lblValorDiferenca"));
  QFont grande = lblValorDiferenca->font();
  grande.setPointSize(grande.pointSize() + 6);
  grande.setBold(true);
  lblValorDiferenca->setFont(grande);
  lblValorDiferenca->setStyleSheet(QStringLiteral("color: navy;"));
  auto* linha = new QHBoxLayout;
  linha->addWidget(lblDiferenca);
  linha->addWidget(lblValorDiferenca, 1);
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(lblMensagem);
  layout->addWidget(rdgOpcoes);
  layout->addLayout(linha);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(330, 230);
  FormCreate();
}

void TfilJurosTroco::AdicionaOpcao(const QString& texto) {
  auto* r = new QRadioButton(texto, rdgOpcoes);
  r->setObjectName(QStringLiteral("rdgOpcoes%1").arg(grupo_->buttons().size()));
  // The id is the count before the insertion, so ids run 0, 1, 2 in the order of the model's
  // options.
  grupo_->addButton(r, static_cast<int>(grupo_->buttons().size()));
  opcoes_->addWidget(r);
}

void TfilJurosTroco::AdicionaCreditoCompensar() {
  const qsizetype antes = Modelo.Opcoes().size();
  Modelo.AdicionaCreditoCompensar();
  // A button is added only if the model's list grew; otherwise the ids would run past the options.
  if (Modelo.Opcoes().size() <= antes) return;
  AdicionaOpcao(Modelo.Opcoes().last());
  QAbstractButton* credito = grupo_->button(static_cast<int>(grupo_->buttons().size()) - 1);
  btnPreferencias = new QPushButton(QStringLiteral("Preferências..."), rdgOpcoes);
  btnPreferencias->setObjectName(QStringLiteral("btnPreferencias"));
  connect(btnPreferencias, &QPushButton::clicked, this, [this] { Protegido([this] { btnPreferenciasClick(); }); });
  // AdicionaOpcao placed the button straight in the column; it moves to a row of its own, keeping
  // its group id.
  opcoes_->removeWidget(credito);
  auto* linha = new QHBoxLayout;
  linha->addWidget(credito);
  linha->addWidget(btnPreferencias);
  linha->addStretch();
  opcoes_->addLayout(linha);
}

void TfilJurosTroco::btnPreferenciasClick() {
  TfrmPrefCredito preferencias(this);
  preferencias.exec();
}

void TfilJurosTroco::DefineDiferenca(num::Decimal valorBaixa, num::Decimal totalTitulo) {
  Modelo.DefineDiferenca(valorBaixa, totalTitulo);
  lblValorDiferenca->setText(Modelo.Diferenca());
}

void TfilJurosTroco::btnOKClick() {
  Modelo.Escolhe(grupo_->checkedId());
  accept();
}

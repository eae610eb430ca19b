/*
 * Asks for the print number and closes with OK once the number is positive, absent from TGFCTP
 * and, where ReservaNumero is set, claimed through it. The constructor builds the form and its
 * query; btnOKClick does the checks, and a refused number leaves the dialog open for another try.
 */
#include "base/report/frmNumeroDaImpressao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TfrmNumeroDaImpressao::TfrmNumeroDaImpressao(db::Connection& conexao, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmNumeroDaImpressao"));
  setWindowTitle(QStringLiteral("Confirmação para Salvar Página"));
  auto* l = new QHBoxLayout(pnlCentro);
  lblNuImp = new QLabel(QStringLiteral("Número da Impressão:"), pnlCentro);
  lblNuImp->setObjectName(QStringLiteral("lblNuImp"));
  spiNuImp = new QSpinBox(pnlCentro);
  spiNuImp->setObjectName(QStringLiteral("spiNuImp"));
  spiNuImp->setRange(-2147483647, 2147483647);
  lblNuImp->setBuddy(spiNuImp);
  l->addWidget(lblNuImp);
  l->addWidget(spiNuImp);
  btnOK->setText(QStringLiteral("&Salvar"));
  btnCancela->setText(QStringLiteral("&Não Salvar"));
  btnHelp->hide();
  queTGFCTP = new db::Query(this, &conexao);
  queTGFCTP->setObjectName(QStringLiteral("queTGFCTP"));
  queTGFCTP->SQL << QStringLiteral("SELECT NUIMP FROM TGFCTP WHERE NUIMP = :NUIMP");
  // Drops the connections btnOK already had to this form, so a click runs the check below and a
  // refused number cannot close the dialog through an earlier one.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
}

TfrmNumeroDaImpressao::~TfrmNumeroDaImpressao() = default;

void TfrmNumeroDaImpressao::btnOKClick() {
  const int numero = spiNuImp->value();
  if (numero <= 0) {
    ui::ShowMessage(QStringLiteral("Número da Impressão inválido!"));
    return;
  }
  queTGFCTP->Close();
  queTGFCTP->ParamByName(QStringLiteral("NUIMP")).SetAsInteger(numero);
  queTGFCTP->Open();
  const bool existe = !queTGFCTP->IsEmpty();
  queTGFCTP->Close();
  // The claim comes last: a number already in the table is refused without being claimed.
  if (existe || (ReservaNumero && !ReservaNumero(numero))) {
    ui::ShowMessage(QStringLiteral("Número da Impressão já existe, não pode ser repetido!"));
    return;
  }
  accept();
}

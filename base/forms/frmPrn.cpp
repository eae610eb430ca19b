/*
 * Offers the installed printers in an editable combo and hands back the picked or typed name
 * together with its path. The constructor fills the list; btnOKClick() stores both results before
 * closing. Because one dialog is reused, the name is emptied at each show and on rejection, so an
 * earlier choice cannot pass for a new one.
 */
#include "base/forms/frmPrn.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/servicos/IDmImpressora.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

TfrmPrn::TfrmPrn(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrn"));
  setWindowTitle(QStringLiteral("Impressoras"));
  labImpressora = new QLabel(QStringLiteral("Escolha uma Impressora ou Digite:"), pnlCentro);
  labImpressora->setObjectName(QStringLiteral("labImpressora"));
  cbxImpressora = new QComboBox(pnlCentro);
  cbxImpressora->setObjectName(QStringLiteral("cbxImpressora"));
  cbxImpressora->setEditable(true);
  cbxImpressora->setInsertPolicy(QComboBox::NoInsert);
  cbxImpressora->setMaxVisibleItems(8);
  // The completer exists only once the combo is editable, so setEditable(true) has to come first.
  cbxImpressora->completer()->setCompletionMode(QCompleter::InlineCompletion);
  labImpressora->setBuddy(cbxImpressora);
  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(8, 8, 8, 8);
  centro->addWidget(labImpressora);
  centro->addWidget(cbxImpressora);
  centro->addStretch(1);

  cbxImpressora->addItems(QPrinterInfo::availablePrinterNames());
  dmImpressora();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(312, 130);
  FormCreate();
}

TfrmPrn& TfrmPrn::Instancia() {
  static TfrmPrn* instancia = nullptr;
  // Made without a parent, so no closing window destroys the shared dialog.
  if (!instancia) instancia = new TfrmPrn();
  return *instancia;
}

void TfrmPrn::btnOKClick() {
  NomeImpressora = cbxImpressora->currentText();
  // If this lookup throws, accept() is not reached; a later cancel clears the name already stored.
  CaminhoImpressora = dmImpressora().CaminhoImpressora(NomeImpressora);
  accept();
}

void TfrmPrn::reject() {
  NomeImpressora.clear();
  TfTovOkCan::reject();
}

void TfrmPrn::showEvent(QShowEvent* e) {
  NomeImpressora.clear();
  TfTovOkCan::showEvent(e);
}

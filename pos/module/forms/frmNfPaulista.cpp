#include "pos/module/forms/frmNfPaulista.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "base/rotinas.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfVexPDV.h"

namespace frmNfPaulista {

const QString kMascaraFisica = QStringLiteral("999.999.999-99");
const QString kMascaraJuridica = QStringLiteral("99.999.999/9999-99");

}  // namespace frmNfPaulista

using namespace frmNfPaulista;

TfrmNfPaulista::TfrmNfPaulista(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmNfPaulista"));
  setWindowTitle(QStringLiteral("Nota Fiscal Paulista"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  btnOK->setText(QStringLiteral("&Sim"));
  btnCancela->setText(QStringLiteral("&Não"));
  btnHelp->hide();
  auto* form = new QFormLayout(pnlCentro);
  ediCpfCnpj = new QLineEdit(pnlCentro);
  ediCpfCnpj->setObjectName(QStringLiteral("ediCpfCnpj"));
  ediNome = new QLineEdit(pnlCentro);
  ediNome->setObjectName(QStringLiteral("ediNome"));
  ediNome->setMaxLength(30);
  rdgTipoPessoa = new QGroupBox(QStringLiteral("Tipo de Pessoa:"), pnlCentro);
  rdgTipoPessoa->setObjectName(QStringLiteral("rdgTipoPessoa"));
  auto* tipos = new QHBoxLayout(rdgTipoPessoa);
  rdbFisica = new QRadioButton(QStringLiteral("Física"), rdgTipoPessoa);
  rdbFisica->setObjectName(QStringLiteral("rdbFisica"));
  rdbJuridica = new QRadioButton(QStringLiteral("Jurídica"), rdgTipoPessoa);
  rdbJuridica->setObjectName(QStringLiteral("rdbJuridica"));
  tipos->addWidget(rdbFisica);
  tipos->addWidget(rdbJuridica);
  rdbFisica->setChecked(true);
  form->addRow(QStringLiteral("CPF/CNPJ(*):"), ediCpfCnpj);
  form->addRow(QStringLiteral("Nome:"), ediNome);
  form->addRow(rdgTipoPessoa);
  connect(rdbFisica, &QRadioButton::toggled, this, [this] { rdgTipoPessoaClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const Exception& e) {
      ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
    }
  });
  ediCpfCnpj->setInputMask(kMascaraFisica);
  resize(420, 200);
}

void TfrmNfPaulista::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  FormShow();
}

void TfrmNfPaulista::FormShow() {
  ediCpfCnpj->setInputMask(rdbJuridica->isChecked() ? kMascaraJuridica : kMascaraFisica);
  ediCpfCnpj->setFocus();
}

void TfrmNfPaulista::rdgTipoPessoaClick() {
  // Only the mask changes; the digits typed stay.
  const QString digitos = Documento();
  ediCpfCnpj->setInputMask(rdbJuridica->isChecked() ? kMascaraJuridica : kMascaraFisica);
  ediCpfCnpj->setText(digitos);
}

QString TfrmNfPaulista::Documento() const { return SoDigitos(ediCpfCnpj->text()).trimmed(); }
QString TfrmNfPaulista::Nome() const { return ediNome->text().trimmed(); }

void TfrmNfPaulista::btnOKClick() {
  const QString documento = Documento();
  if (documento.isEmpty()) throw Exception(QStringLiteral("Para NF Paulista é necessário preecher o campo CPF/CNPJ."));
  // The document goes onto the fiscal coupon: its length must be that of
  // the person kind and its check digits right.
  if (documento.size() != (rdbJuridica->isChecked() ? 14 : 11))
    throw Exception(QStringLiteral("Tamanho do CPF/CNPJ inválido."));
  if (!ConfereCNPJCPF(documento)) return;
  accept();
}

void pos::RegistraJanelaConsumidor() {
  TdmEcfVexPDV::PedeConsumidor() = [](const QString& titulo, QString& documento, QString& nome) {
    TfrmNfPaulista dlg;
    dlg.setWindowTitle(titulo);
    if (dlg.exec() != QDialog::Accepted) return false;
    documento = dlg.Documento();
    nome = dlg.Nome();
    return true;
  };
}

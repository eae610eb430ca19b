#pragma once
// The customer's document before a coupon is opened, in the states that
// run a consumer-note programme: CPF or CNPJ (with the length of its person
// kind and its check digits) and an optional name.
#include <QString>

#include "base/TovOkCan.h"

class QLineEdit;
class QRadioButton;
class QButtonGroup;
class QGroupBox;

class TfrmNfPaulista : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmNfPaulista(QWidget* parent = nullptr);

  QLineEdit* ediCpfCnpj = nullptr;
  QLineEdit* ediNome = nullptr;
  QGroupBox* rdgTipoPessoa = nullptr;
  QRadioButton* rdbFisica = nullptr;
  QRadioButton* rdbJuridica = nullptr;

  void FormShow();
  void rdgTipoPessoaClick();
  void btnOKClick();
  // The document's digits and the name as typed (trimmed).
  QString Documento() const;
  QString Nome() const;

 protected:
  void showEvent(QShowEvent* e) override;
};

namespace pos {
// Makes the dialog the window in which the point of sale asks for the
// customer's document.
void RegistraJanelaConsumidor();
}  // namespace pos

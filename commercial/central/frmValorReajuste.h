#pragma once
// "Valor do Reajuste": the entry of a currency or adjustment value. Asked
// through PedeValor, a value not above zero is refused; shown any other way,
// OK closes at once.
#include <QDialog>
#include <functional>

#include "platform/num/Decimal.h"

class QLineEdit;
class QPushButton;

class TfrmValorReajuste : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmValorReajuste(QWidget* dono = nullptr);

  // Shows the dialog with `titulo` as its caption and answers the value
  // typed, as an amount of four decimal places; anything but OK raises
  // "Cancelado a pedido do usuário.".
  num::Decimal PedeValor(const QString& titulo);
  // The value typed (0 when the text is empty or not a number).
  num::Decimal Valor() const;
  void btnOKClick();

  QLineEdit* calIndice = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancelar = nullptr;
  // How the dialog is shown (tests answer it); accepted or not.
  std::function<bool(TfrmValorReajuste&)> Mostra;

 private:
  bool exigePositivo_ = false;
};

// Installs the dialog as the billing's currency value service.
void RegistraValorReajuste();

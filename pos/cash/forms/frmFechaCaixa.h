#pragma once
// "Fechamento de caixa": closes the logged user's current register (its
// opening date and account shown), through the closing of pos/cash.
#include "base/TovOkCan.h"
#include "pos/cash/fechaCaixa.h"

class QLabel;
class TModeloMenu;

class TfrmFechaCaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFechaCaixa(QWidget* parent = nullptr);

  QLabel *lblAbertura = nullptr, *lblConta = nullptr;
  TFechaCaixa Fechamento;
  // "&Fechar o caixa": the closing; the dialog ends with OK, or, after the
  // error was shown, with Cancel; the current register is cleared either
  // way.
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

void RegistraFechamentoCaixa(TModeloMenu& modelo);

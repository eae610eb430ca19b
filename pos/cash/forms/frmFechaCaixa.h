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
  // "&Fechar o caixa": the closing; whatever its outcome the dialog ends
  // with OK and the current register is cleared (on failure the error is
  // shown first).
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

void RegistraFechamentoCaixa(TModeloMenu& modelo);

#pragma once
// "Impressoras": the choice of a printer (or a typed name) before template
// and document printing. One dialog serves the whole process; after OK the
// caller reads the chosen name and its path. A caller that needs a printer
// treats any other result as "Cancelado a pedido do usuário.".
#include "base/TovOkCan.h"

class QComboBox;
class QLabel;

class TfrmPrn : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrn(QWidget* parent = nullptr);

  // The process-wide dialog, made by the first caller.
  static TfrmPrn& Instancia();

  QLabel* labImpressora = nullptr;
  QComboBox* cbxImpressora = nullptr;

  QString NomeImpressora;     // the chosen printer name (empty unless OK)
  QString CaminhoImpressora;  // its port or share path

  void btnOKClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
};

#pragma once
// "Preferências p/ Antecipação de Baixa": the user's values for the fee
// titles of an early settlement (settings key "FINUPANT").
#include "base/TovOkCan.h"

class QComboBox;
class QLineEdit;

class TfrmPrefAntecipacaoBaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrefAntecipacaoBaixa(QWidget* parent = nullptr);

  QComboBox *cmbTop = nullptr, *cmbTipTit = nullptr, *cmbNatureza = nullptr, *cmbCenCus = nullptr, *cmbConta = nullptr,
            *cmbTopBaixa = nullptr, *cmbLancBaixa = nullptr, *cmbImpressora = nullptr;
  QLineEdit* ediHistBaixa = nullptr;

  void CarregaPreferencias(const QString& chave);
  void SalvaPreferencias(const QString& chave);
  // Checks every field and stores them; closes with OK.
  void btnOKClick();

 private:
  QString chave_ = QStringLiteral("FINUPANT");
};

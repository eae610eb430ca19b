#pragma once
// "Baixa": what the amount written off above the title's total is (interest,
// change handed back, or a credit to compensate where the caller allows it;
// beside that choice "Preferências..." opens the user's credit settings).
#include "base/TovOkCan.h"
#include "finance/settlement/modelosBaixa.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class TfilJurosTroco : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilJurosTroco(QWidget* parent = nullptr);
  // Appends the choice "Crédito a Compensar".
  void AdicionaCreditoCompensar();
  void DefineDiferenca(num::Decimal valorBaixa, num::Decimal totalTitulo);
  void btnOKClick();
  modelosBaixa::TJurosTroco::Escolha Escolhida() const { return Modelo.Escolhida(); }

  modelosBaixa::TJurosTroco Modelo;
  QLabel* lblMensagem = nullptr;
  QGroupBox* rdgOpcoes = nullptr;
  QLabel* lblDiferenca = nullptr;
  QLabel* lblValorDiferenca = nullptr;
  QPushButton* btnPreferencias = nullptr;  // beside "Crédito a Compensar"
  void btnPreferenciasClick();

 private:
  void AdicionaOpcao(const QString& texto);
  QButtonGroup* grupo_ = nullptr;
  QVBoxLayout* opcoes_ = nullptr;
};

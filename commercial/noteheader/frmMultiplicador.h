#pragma once
// Asks one number in one of two modes. Repeat mode (from creation): a whole
// count of at least 2 (copies of an order). Multiplier mode: a positive
// factor with the decimals of the parameter DECMULTIP (2 without it), used
// to multiply item quantities. Callers create it, show it modally, read
// Multiplicador or Repeticoes and free it.
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class TCalculadoraEdit;
class TDmTSI;

// The decimals label of a factor with the given decimals.
QString TextoDecimaisMultiplicador(int decimais);

class TfrmMultiplicador : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmMultiplicador(TDmTSI& dm, QWidget* parent = nullptr);

  QLabel* lblMultiplicador = nullptr;       // "Multiplicador:"
  TCalculadoraEdit* calMultiplicador = nullptr;
  QLabel* lblDecimais = nullptr;            // "Zero decimais" by default

  void FormCreate() override;
  void ModoMultiplicador();
  // The entered number rounded half up to the decimals.
  double Multiplicador();
  // The whole part of the entered number.
  int Repeticoes();
  void calMultiplicadorExit();
  void btnOKClick();

  int Decimais() const { return decimais_; }

  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmMultiplicador&)> ExecutaModal;

 private:
  double Numero();
  TDmTSI& dm_;
  bool modoMultiplicador_ = false;
  int decimais_ = 0;
};

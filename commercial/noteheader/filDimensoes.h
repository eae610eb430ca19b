#pragma once
// The weight and raw-material price of an item of a product sold by size
// (sheets, bars): thickness and width in millimetres and length in metres,
// through the product's main formula, its raw material measured in KG and
// the product's net weight per cm³.
#include <functional>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"

class QDoubleSpinBox;
class QLineEdit;
class TDmTSI;

// Weight in kg: the volume in cm³ to 2 decimals (each dimension taken to 2
// decimals), times the mixing quantity and the density in g/cm³.
double PesoPorDimensoes(double espessuraMm, double larguraMm, double comprimentoM, double qtdMistura,
                        double pesoLiq);

// The dimensions an item keeps in its OBSERVACAO, as the name=value lines
// "Espessura", "Largura" and "Comprimento" (regional decimal separator).
struct TDimensoesItem {
  double espessura = 0, largura = 0, comprimento = 0;
};
// Reads the three lines; a missing or unreadable value counts 0.
TDimensoesItem DimensoesDaObservacao(const QString& observacao);
// The text that replaces OBSERVACAO after the dialog's OK: the three lines,
// followed by every other line of the previous text.
QString ObservacaoDasDimensoes(const TDimensoesItem& d, const QString& anterior = QString());

class TfilDimensoes : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilDimensoes(TDmTSI& dm, QWidget* parent = nullptr);

  QDoubleSpinBox* edtEspessura = nullptr;  // "Espessura:" (mm)
  QDoubleSpinBox* edtLargura = nullptr;    // "Largura:" (mm)
  QDoubleSpinBox* edtComprimento = nullptr;  // "Comprimento:" (m)
  QLineEdit* edtPesoLiq = nullptr;         // "Peso Líquido:" (gr/cm3)
  QLineEdit* edtPeso = nullptr;            // "Peso:" (kg)
  QLineEdit* edtPrecoMP = nullptr;         // "Preço MP:"
  QLineEdit* edtPrecoTotalKG = nullptr;    // "Preço Total KG:"
  QLineEdit* edtPrecoPorM = nullptr;       // "Preço por M:" (hidden)

  // True on OK; the dimensions come back rounded to 2 decimals.
  bool InformarDimensoes(int codProd, int codLocal, double& peso, double& comprimento, double& largura,
                         double& espessura, bool editavel, const QString& controle);
  void Calcular();
  void btnOKClick();
  // The raw material's price (1/10000) found when the dialog was opened.
  qint64 PrecoMateriaPrima() const { return precoMP_; }
  double Peso() const { return peso_; }

  static std::function<int(TfilDimensoes&)> ExecutaModal;

 private:
  TDmTSI& dm_;
  TDateTime data_ = 0;
  double qtdMistura_ = 0, pesoLiq_ = 0, peso_ = 0;
  qint64 precoMP_ = 0;
};

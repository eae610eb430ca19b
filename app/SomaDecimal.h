#pragma once
// A running sum of decimal amounts, kept as a whole number of billionths so
// that adding 0.1 three times gives exactly 0.3 (binary floating point gives
// 0.30000000000000004). Each amount is taken at nine decimal places, rounded
// from the number it holds.
#include <QString>

class TSomaDecimal {
 public:
  static constexpr int Casas = 9;

  // Adds an amount; a value that is not a finite number, or a sum beyond
  // about 10^27, raises Exception.
  void Soma(double valor);
  // The sum as a decimal text with a point and no trailing zeros ("0.3",
  // "-12", "1234.5").
  QString Texto() const;
  // The number nearest to the exact sum.
  double Valor() const;

 private:
  __int128 unidades_ = 0;
};

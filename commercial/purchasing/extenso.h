#pragma once
// Amounts in words: ValorPorExtenso for money (REAL/REAIS, CENTAVO/CENTAVOS)
// and NumeroPorExtenso for a plain number (the same words, no units). Both
// take the amount as the text "#######0.00" gives (the regional decimal
// separator, no sign, no thousands separators; blanks count as zeros) and
// answer upper-case words separated by single blanks, ending with a blank;
// zero gives the empty text. At most twelve integer digits are read (an
// amount of a trillion or more raises "Valor fora do limite do extenso.")
// and decimals past the second are cut, not rounded. A character other than a digit where a digit belongs raises the
// integer-conversion error (EConvertError).
#include <QString>

namespace compras {

QString ValorPorExtenso(const QString& valor);
QString NumeroPorExtenso(const QString& valor);

// Offers both routines to the rest of the program (base/servicos/IExtenso.h).
void RegistraExtenso();

}  // namespace compras

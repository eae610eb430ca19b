#pragma once
// A number typed by a person, and the messages of a text that is not the
// number, date or time it had to be (the readers of Regional.h raise them).
#include <QString>
#include <optional>

namespace os {

// A number typed by a person, in the plain regional form the readers take
// (no grouping, the regional decimal separator). A person types an amount
// as "1100,00", "1.100,00" or "1100.00": all three are 1100,00. With both
// marks in the text the last one is the decimal separator and the other
// must group the integer part by thousands ("1,100.00" too is 1100,00).
// With the thousands separator alone, a text grouped every third digit is
// grouped ("1.100" is 1100, "1.100.000" a million); any other single one
// is a decimal point ("1100.00", "0.250", "1.5"). What cannot be read as
// one number without guessing ("1.10.00", "1,100,000", "1.100,00.5")
// comes back empty, for the caller to refuse with a message. A text with
// other characters (an exponent, letters) comes back unchanged, for the
// reader to take or refuse as it is.
std::optional<QString> NumeroDigitado(const QString& text);

QString TextoNumeroInvalido(const QString& text);    // "'x' não é um número válido."
QString TextoInteiroInvalido(const QString& text);   // "'x' não é um número inteiro válido."
QString TextoDataInvalida(const QString& text);      // "'x' não é uma data válida."
QString TextoHoraInvalida(const QString& text);      // "'x' não é uma hora válida."
QString TextoDataHoraInvalida(const QString& text);  // "'x' não é uma data e hora válida."

}  // namespace os

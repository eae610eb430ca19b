#pragma once
// A number typed by a person, and the messages of a text that is not the
// number, date or time it had to be (the readers of Regional.h raise them).
#include <QString>

namespace os {

// The integer part may be grouped by the thousands separator ("1.100,00"
// is 1100,00). A text whose separators are not every third digit comes
// back unchanged (and is read, or refused, as it is).
QString SemAgrupamento(const QString& text);

QString TextoNumeroInvalido(const QString& text);    // "'x' não é um número válido."
QString TextoInteiroInvalido(const QString& text);   // "'x' não é um número inteiro válido."
QString TextoDataInvalida(const QString& text);      // "'x' não é uma data válida."
QString TextoHoraInvalida(const QString& text);      // "'x' não é uma hora válida."
QString TextoDataHoraInvalida(const QString& text);  // "'x' não é uma data e hora válida."

}  // namespace os

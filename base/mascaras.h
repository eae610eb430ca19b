#pragma once
// Pictures for printing and display: xBase-style pictures ("@R", "@E",
// "@EZ", "@!", places "9", "!", "#", "0", literals) used by template printing
// and by display handlers, and number-format masks ("#,0.00") in the
// FormatFloat conventions of the regional settings.
//
// A number that does not fit its picture is never cut into another amount:
// the field is filled with "*" instead.
#include <QString>
#include <QVariant>

// Fills the picture with the value from the right: "9" and "!" take one
// character of the value ("9" shows "0", other places a blank, once the value
// is used up); blank, ",", "-", "." and "/" are literals, and so is a
// character between double quotes. A value longer than the picture's places
// gives "*". Raises "Erro na resolução da máscara!" for any other character.
QString ResolveMascara(const QString& mascara, const QString& valor);
// ResolveMascara with the arguments the display handlers pass.
QString MascaraTexto(const QString& valor, const QString& mascara);
// Formats a number or a text by an xBase picture: "@!" + width and "!"
// pictures pad texts on the left; otherwise "@E" (Brazilian decimals fixed by
// the picture), "@EZ" (a zero as blanks), "@R" build a number mask.
// Raises "Tipo de valor e máscara incompatíveis!" for a number under a text
// picture.
QString Transforma(const QVariant& valor, const QString& mascara);
// A number under a picture in a fixed width: mode "S" fixed decimals, "Z"
// significant digits only (a zero as blanks), a NUL mode counts as "S".
// Decimals, then thousands separators, are dropped until the number fits;
// when it still does not, the field is filled with "*".
QString FormataValorLargura(const QString& mascara, int largura, QChar modo, double valor);
// 1-based position of the last occurrence of `procura`; 0 when there is none.
int UltimaPosicao(const QString& procura, const QString& texto);
// FormatFloat of the value, padded on the left with blanks to the count of
// mask characters other than the double quote.
QString FormataNumeroLargura(const QString& mascara, double valor);
// "#,0" for no decimals, else "#,0." and that many "0".
QString MascaraDecimais(int decimais);
// Fills a mask of digit places from the right ("9.99.99.99" with 1020304
// gives 1.02.03.04; "0" places show "0" once the text is used up).
QString AplicaMascaraDigitos(const QString& mascara, const QString& texto);

#pragma once
// The functions label layouts add to report expressions: PDES(field, table,
// condition), the report library's look-up of one value (Pdes, names are
// compared without regard to case), and EAN13(code), the text an EAN-13
// bar-code font draws.
#include <QString>

// The EAN-13 font text of a code: 16 characters, the first digit's
// character (digit + 35), "!", the left half in the sets its parity pattern
// chooses (set A the digit itself, set B the digit + 17, i.e. "A".."J"),
// "-", the right half as digit + 49 ("a".."j") and "!". Only 13 ASCII digits
// whose last is the right check digit give a text; anything else the empty
// text.
QString TextoEAN13(const QString& codigo);

// Registers EAN13 and the report library (which brings PDES); registering
// again does nothing.
void RegistraFuncoesEtiqueta();

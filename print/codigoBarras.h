#pragma once
// The bar codes the program draws itself: interleaved 2 of 5 (the bar code
// of boletos), Code 128 (sets B and C) and EAN-13 (product labels).
//
// Interleaved 2 of 5: the pattern of a digit string and its picture. A pair of digits makes five bars (the first
// digit) interleaved with five spaces (the second); each digit has two wide
// and three narrow elements. The code opens with narrow bar, space, bar,
// space and closes with wide bar, narrow space, narrow bar.
#include <QImage>
#include <QString>

namespace codbar {

// The elements of the code, bars and spaces alternating from a bar, as 'n'
// (narrow) and 'w' (wide), start and stop included. An odd count of digits
// gets a leading "0". Empty when the text is empty or holds a non-digit.
QString ElementosI2de5(const QString& digitos);

// The same as modules, one character per module: '1' black, '0' white; a
// narrow element takes `modulo` modules, a wide one modulo x razao (rounded).
QString ModulosI2de5(const QString& digitos, int modulo = 1, double razao = 3.0);

// The code drawn black on white, one pixel per module, `altura` pixels high,
// from left 0 and top 0; a null image when the digits give no code.
QImage ImagemI2de5(const QString& digitos, int modulo = 1, double razao = 3.0, int altura = 49);

// Writes the picture as a 1-bit BMP file; false when the digits give no
// code or the file cannot be written.
bool GravaBmpI2de5(const QString& digitos, const QString& arquivo, int modulo = 1, double razao = 3.0,
                   int altura = 49);

// Code 128, set B (printable ASCII 32 to 126): start B, the characters,
// the check character (the start's value plus each character's value times
// its position, modulo 103) and the stop, as modules ('1' black, '0'
// white), 11 per character and 13 for the stop. Empty when the text is
// empty or holds a character outside the set.
QString ModulosCode128B(const QString& texto);

// Code 128, set C (pairs of digits, values 00 to 99): start C, the pairs,
// the check character (105 plus each pair's value times its position,
// modulo 103) and the stop, as modules. Empty when the text is empty, of
// odd length or holds a non-digit. The one set C of the program (the
// DANFE's access key and contingency code).
QString ModulosCode128C(const QString& digitos);

// EAN-13 of 13 digits (or of 12, the check digit then appended): guards,
// the left half in the parity of the leading digit (A and B sets), the
// right half in the C set, as 95 modules. Empty when the text is not 12 or
// 13 digits or its check digit is wrong.
QString ModulosEAN13(const QString& digitos);

// Modules drawn black on white, `largura` pixels per module, `altura`
// pixels high; a null image without modules.
QImage ImagemModulos(const QString& modulos, int altura, int largura = 1);
// The same picture as PNG bytes (report pictures); empty without modules.
QByteArray PngModulos(const QString& modulos, int altura, int largura = 1);

}  // namespace codbar

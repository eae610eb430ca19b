#pragma once
// Interleaved 2 of 5 bar codes (the bar code of boletos): the pattern of a
// digit string and its picture. A pair of digits makes five bars (the first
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

}  // namespace codbar

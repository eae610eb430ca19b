#pragma once
// Colours as the stored settings write them: a colour value of the old
// desktop convention (0x00BBGGRR for a plain colour, 0xFF0000NN for the
// system colour NN) and its text, which is the colour's identifier (clRed,
// clWindow, ...) when it has one, else "$" followed by eight hexadecimal
// digits. One table serves both directions, and the painting of a value.
#include <QColor>
#include <QString>
#include <optional>

namespace ui {

using TCor = qint32;

// Identifiers of the colours the settings name.
namespace cores {
constexpr TCor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
               clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
               clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
               clWhite = 0xFFFFFF;
constexpr TCor Sistema(int n) { return static_cast<TCor>(0xFF000000u | static_cast<quint32>(n)); }
constexpr TCor clActiveCaption = Sistema(2), clWindow = Sistema(5), clWindowText = Sistema(8),
               clCaptionText = Sistema(9), clBtnFace = Sistema(15), clBtnShadow = Sistema(16);
}  // namespace cores

// The colour's text: its identifier, else "$" and eight hexadecimal digits.
QString CorParaTexto(TCor cor);
// The colour of a text: an identifier (any case), "$" and hexadecimal
// digits, or a decimal number; nothing for any other text.
std::optional<TCor> TextoParaCor(const QString& texto);
// The colour to paint: plain colours by their red, green and blue parts,
// system colours by the application's palette.
QColor CorQt(TCor cor);
// The colour value nearest to a painted colour (no system colour).
TCor CorDeQt(const QColor& cor);

}  // namespace ui

#pragma once
// The text of an extended error code (ST3) of the printers with a detail-tape
// memory: codes 1 to 215; 0 and any other code give an empty text.
#include <QString>

inline constexpr int kQuantidadeMensagensEstendidas = 215;
QString TextoErroEstendidoMFD(int codigo);
// The same codes in brand 2's wording: codes 1 to 213; any other code gives an
// empty text.
QString TextoErroElgin(int codigo);

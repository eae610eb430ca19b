#pragma once
// The texts of the extended status code (ST3) of the brand-2 printers: codes
// 1 to 213; any other code gives an empty text.
#include <QString>

QString TextoErroElgin(int codigo);

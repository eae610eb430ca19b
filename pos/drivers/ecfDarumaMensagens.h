#pragma once
// The texts of the brand-5 printer's error and warning codes; an empty text
// for a code it does not know.
#include <QString>

QString TextoErroDaruma(int codigo);

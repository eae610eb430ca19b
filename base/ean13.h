#pragma once
// EAN-13 check digit.
#include <QString>

// The check digit of the first 12 digits of `codigo` (weights 1 and 3
// alternating from the left); -1 when they are not 12 digits.
int DigitoEAN13(const QString& codigo);

/*
 * Finds the digit that raises a weighted sum to a multiple of ten.
 */
#include "base/ean13.h"

int DigitoEAN13(const QString& codigo) {
  if (codigo.size() < 12) return -1;
  int soma = 0;
  for (int i = 0; i < 12; ++i) {
    const QChar c = codigo.at(i);
    if (!c.isDigit()) return -1;
    soma += c.digitValue() * (i % 2 == 0 ? 1 : 3);
  }
  return (10 - soma % 10) % 10;
}

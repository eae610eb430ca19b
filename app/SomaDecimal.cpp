#include "app/SomaDecimal.h"

#include <cmath>

#include "platform/Exception.h"

namespace {

constexpr double kLimite = 1e27;  // billionths up to 1e36, far inside 128 bits

__int128 Limite() {
  __int128 l = 1;
  for (int i = 0; i < 36; ++i) l *= 10;
  return l;
}

}  // namespace

void TSomaDecimal::Soma(double valor) {
  if (!std::isfinite(valor) || std::fabs(valor) >= kLimite)
    throw Exception(QStringLiteral("Valor fora do limite da soma: %1").arg(valor));
  // The exact binary value rounded to nine places, as decimal digits.
  const QString texto = QString::number(valor, 'f', Casas);
  __int128 unidades = 0;
  bool negativo = false;
  for (const QChar c : texto) {
    if (c == QLatin1Char('-')) negativo = true;
    else if (c.isDigit()) unidades = unidades * 10 + c.digitValue();
  }
  unidades_ += negativo ? -unidades : unidades;
  if (unidades_ >= Limite() || unidades_ <= -Limite())
    throw Exception(QStringLiteral("Valor fora do limite da soma: %1").arg(Texto()));
}

QString TSomaDecimal::Texto() const {
  __int128 u = unidades_ < 0 ? -unidades_ : unidades_;
  QString digitos;
  do {
    digitos.prepend(QChar(u'0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u > 0);
  while (digitos.size() <= Casas) digitos.prepend(QLatin1Char('0'));
  QString inteira = digitos.left(digitos.size() - Casas);
  QString fracao = digitos.right(Casas);
  while (fracao.endsWith(QLatin1Char('0'))) fracao.chop(1);
  QString texto = fracao.isEmpty() ? inteira : inteira + QLatin1Char('.') + fracao;
  if (unidades_ < 0) texto.prepend(QLatin1Char('-'));
  return texto;
}

double TSomaDecimal::Valor() const {
  // Read back from the decimal text: correctly rounded to the nearest double.
  return Texto().toDouble();
}

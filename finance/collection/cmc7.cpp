/*
 * Splits, checks and builds the 30-digit magnetic band of a cheque. A band is first reduced to its
 * digits, which form three blocks of 8, 10 and 12. SetCMC7 validates the band and only then fills
 * the part fields, while Compoe goes the other way, from parts to a delimited band. Both rely on
 * Modulo10 for the three check digits.
 */
#include "finance/collection/cmc7.h"

namespace cmc7 {

// The part of a band's digits at [pos, pos + n) (positions from 1).
QString Parte(const QString& banda, int pos, int n) {
  const QString d = TCMC7::Digitos(banda);
  // Only the length is tested here; the check digits are left to Valida, so a part can be read
  // from a band that fails it.
  if (d.size() != 30) return TCMC7::Invalido();
  return d.mid(pos - 1, n);
}

}  // namespace cmc7

QString TCMC7::Digitos(const QString& banda) {
  QString d;
  for (QChar c : banda)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d.append(c);
  return d;
}

QString TCMC7::Modulo10(const QString& digitos) {
  int soma = 0, peso = 2;
  for (int i = digitos.size() - 1; i >= 0; --i) {
    int p = (digitos.at(i).unicode() - '0') * peso;
    // A two-digit product counts as the sum of its digits: "0019" gives 18 -> 9, plus 1, total 10,
    // so the digit is 0.
    if (p > 9) p = p / 10 + p % 10;
    soma += p;
    peso = peso == 2 ? 1 : 2;
  }
  const int d = 10 - soma % 10;
  return QString::number(d == 10 ? 0 : d);
}

QString TCMC7::Modulo11(const QString& digitos) {
  int soma = 0, peso = 2;
  for (int i = digitos.size() - 1; i >= 0; --i) {
    soma += (digitos.at(i).unicode() - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int r = soma % 11;
  // Remainders 0 and 1 both give "0", since 11 - r would not be a single digit.
  return r > 1 ? QString::number(11 - r) : QStringLiteral("0");
}

QString TCMC7::DigitoAgencia(const QString& agencia, const QString& banco) {
  int soma = 0, peso = 9;
  for (int i = agencia.size() - 1; i >= 0; --i) {
    soma += (agencia.at(i).unicode() - '0') * peso;
    peso = peso == 2 ? 9 : peso - 1;
  }
  // The remainder itself is the digit, not its complement to 11: "0001" gives 9, and "0006" gives
  // 54 mod 11 = 10, the case that depends on the bank.
  const int r = soma % 11;
  if (r != 10) return QString::number(r);
  if (banco == QLatin1String("001")) return QStringLiteral("X");
  if (banco == QLatin1String("237")) return QStringLiteral("P");
  return QStringLiteral("0");
}

bool TCMC7::Valida(const QString& banda) {
  const QString d = Digitos(banda);
  if (d.size() != 30) return false;
  // The first two check digits are stored crosswise: the one for bank and agency opens the third
  // block, and the one for the middle ten digits closes the first.
  return d.mid(18, 1) == Modulo10(d.left(7)) && d.mid(7, 1) == Modulo10(d.mid(8, 10)) &&
         d.mid(29, 1) == Modulo10(d.mid(19, 10));
}

QString TCMC7::ParteCompe(const QString& banda) { return cmc7::Parte(banda, 9, 3); }
QString TCMC7::ParteBanco(const QString& banda) { return cmc7::Parte(banda, 1, 3); }
QString TCMC7::ParteAgencia(const QString& banda) { return cmc7::Parte(banda, 4, 4); }
QString TCMC7::ParteConta(const QString& banda) { return cmc7::Parte(banda, 20, 10); }
QString TCMC7::ParteCheque(const QString& banda) { return cmc7::Parte(banda, 12, 6); }
QString TCMC7::ParteTipo(const QString& banda) { return cmc7::Parte(banda, 18, 1); }

QString TCMC7::FormaImpressa(const QString& banda) {
  const QString d = Digitos(banda);
  if (d.size() != 30) return banda;
  return QLatin1Char('<') + d.left(8) + QLatin1Char('<') + d.mid(8, 10) + QLatin1Char('>') + d.mid(18, 12) +
         QLatin1Char(':');
}

QString TCMC7::Compoe(const QString& banco, const QString& agencia, const QString& prefixo, const QString& tipo,
                      const QString& conta, const QString& cheque, const QString& compe) {
  QString c = conta;
  // The prefix replaces the leading account digits rather than shifting them: "99" over
  // "0123456789" gives "9923456789".
  if (!prefixo.isEmpty()) c = prefixo + conta.mid(prefixo.size(), 10 - prefixo.size());
  // The zeros hold the check digits' places, so the offsets match those of Valida.
  const QString t = banco + agencia + QLatin1Char('0') + compe + cheque + tipo + QLatin1Char('0') + c + QLatin1Char('0');
  // Only the total length is tested, so callers must zero-fill each part to its own width.
  if (t.size() != 30 || Digitos(t) != t) return QStringLiteral("Parametros incorretos.");
  const QString d1 = Modulo10(t.left(7));
  const QString d2 = Modulo10(t.mid(8, 10));
  const QString d3 = Modulo10(t.mid(19, 10));
  return QLatin1Char('<') + t.left(7) + d2 + QLatin1Char('<') + t.mid(8, 10) + QLatin1Char('>') + d1 + t.mid(19, 10) +
         d3 + QLatin1Char(':');
}

void TCMC7::SetCMC7(const QString& banda) {
  CMC7 = banda;
  Valido = Valida(banda);
  if (Valido) {
    Compe = ParteCompe(banda);
    Banco = ParteBanco(banda);
    Agencia = ParteAgencia(banda);
    Conta = ParteConta(banda);
    Cheque = ParteCheque(banda);
  } else {
    Compe = Banco = Agencia = Conta = Cheque = Invalido();
  }
}

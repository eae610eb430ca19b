#include "platform/num/Decimal.h"

#include <QLocale>
#include <cmath>

#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

namespace num {

namespace decimal_cpp {

__int128 Potencia(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The digits of a non-negative whole number.
QString Digitos(__int128 u) {
  QString s;
  do {
    s.prepend(QChar(u'0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u > 0);
  return s;
}

}  // namespace decimal_cpp

using decimal_cpp::Potencia;

Decimal Decimal::DeUnidades(qint64 unidades, int casas) {
  if (casas < 0 || casas > kCasas) casas = qBound(0, casas, kCasas);
  return Unidades(static_cast<__int128>(unidades) * Potencia(kCasas - casas));
}

Decimal Decimal::De(double v) {
  if (!std::isfinite(v)) return {};
  // Within 9.2e9 the scaled value fits 64 bits: the product in extended
  // precision, rounded once.
  if (std::fabs(v) < 9.0e9) return Unidades(std::llround(static_cast<long double>(v) * kEscala));
  // The exact binary value rounded to nine places, read back as digits: no
  // product of v by 10^9 in floating point (which would round twice).
  const std::optional<Decimal> d = DeTexto(QString::number(v, 'f', kCasas));
  return d ? *d : Decimal();
}

std::optional<Decimal> Decimal::Le(const QString& texto, QChar separador, QChar milhar) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  bool negativo = false;
  if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
    negativo = t[0] == QLatin1Char('-');
    ++i;
  }
  __int128 inteira = 0, fracao = 0;
  int casas = 0, digitos = 0;
  bool naFracao = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      const int d = c.unicode() - u'0';
      ++digitos;
      if (!naFracao) {
        inteira = inteira * 10 + d;
        if (inteira > Potencia(28)) return std::nullopt;  // beyond what products keep exact
      } else if (casas < kCasas) {
        fracao = fracao * 10 + d;
        ++casas;
      } else if (d != 0) {
        return std::nullopt;  // more places than the type keeps
      }
    } else if (c == separador && !naFracao) {
      naFracao = true;
    } else if (!milhar.isNull() && c == milhar && !naFracao && digitos > 0) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digitos == 0) return std::nullopt;
  const __int128 u = inteira * kEscala + fracao * Potencia(kCasas - casas);
  return Unidades(negativo ? -u : u);
}

std::optional<Decimal> Decimal::DeTexto(const QString& texto) { return Le(texto, QLatin1Char('.'), QChar()); }

std::optional<Decimal> Decimal::DeTextoRegional(const QString& texto) {
  // As a person types it: grouped, with a decimal point or the regional
  // separator (the one reading of typed numbers).
  const std::optional<QString> lido = os::NumeroDigitado(texto);
  if (!lido) return std::nullopt;
  return Le(*lido, os::Regional().DecimalSeparator, QChar());
}

std::optional<Decimal> Decimal::DeTextoSimples(QStringView t, QChar separador) { return LeSimples(t, separador, -1); }

std::optional<Decimal> Decimal::DeTextoArredondado(QStringView t, QChar separador, int casas) {
  return LeSimples(t, separador, qBound(0, casas, kCasas));
}

// The plain form; `arredonda` < 0 keeps up to nine places (refusing more
// that are not zeros), otherwise the value is rounded once to that many
// places, halves away from zero, from the digits as written.
std::optional<Decimal> Decimal::LeSimples(QStringView t, QChar separador, int arredonda) {
  static const __int128 kMaiorInteira = Potencia(28);
  const int limite = arredonda < 0 ? kCasas : arredonda;
  qsizetype i = 0, fim = t.size();
  while (i < fim && t[i] == u' ') ++i;
  while (fim > i && t[fim - 1] == u' ') --fim;
  bool negativo = false;
  if (i < fim && (t[i] == u'-' || t[i] == u'+')) {
    negativo = t[i] == u'-';
    ++i;
  }
  auto digito = [&](qsizetype k) { return t[k].unicode() >= u'0' && t[k].unicode() <= u'9'; };
  __int128 inteira = 0, fracao = 0;
  int casas = 0, digitos = 0;
  bool sobe = false;        // the first digit past the places kept is 5 or more
  bool alemDoLimite = false;
  for (; i < fim && digito(i); ++i, ++digitos) {
    inteira = inteira * 10 + (t[i].unicode() - u'0');
    if (inteira > kMaiorInteira) return std::nullopt;
  }
  if (i < fim && t[i] == separador)
    for (++i; i < fim && digito(i); ++i, ++digitos) {
      const int d = t[i].unicode() - u'0';
      if (casas < limite) {
        fracao = fracao * 10 + d;
        ++casas;
      } else if (arredonda < 0) {
        if (d != 0) return std::nullopt;
      } else if (!alemDoLimite) {
        alemDoLimite = true;
        sobe = d >= 5;
      }
    }
  if (digitos == 0 || i != fim) return std::nullopt;
  if (sobe) ++fracao;  // may carry into the whole part: 0.995 at two places is 1.00
  const __int128 u = inteira * kEscala + fracao * Potencia(kCasas - casas);
  return Unidades(negativo ? -u : u);
}

std::optional<Decimal> Decimal::DeDoubleArredondado(double v, int casas) {
  if (!std::isfinite(v)) return std::nullopt;
  // The shortest text that reads back to the same double is the number the
  // source wrote (a typed 1.0049999999 stays that, not 1.005000000).
  return DeTextoArredondado(QString::number(v, 'f', QLocale::FloatingPointShortest), QLatin1Char('.'), casas);
}

double Decimal::Valor() const {
  // Below 2^53 billionths both operands are exact doubles and the division
  // rounds once: the double nearest to the exact value. Beyond, read back
  // from the decimal text.
  constexpr __int128 kExato = static_cast<__int128>(1) << 53;
  if (u_ < kExato && u_ > -kExato) return static_cast<double>(static_cast<qint64>(u_)) / static_cast<double>(kEscala);
  return Texto().toDouble();
}

qint64 Decimal::EmUnidades(int casas) const {
  casas = qBound(0, casas, kCasas);
  return static_cast<qint64>(Arredonda(casas).u_ / Potencia(kCasas - casas));
}

QString Decimal::Texto(int casas) const {
  const Decimal v = casas >= 0 ? Arredonda(qMin(casas, kCasas)) : *this;
  const __int128 a = v.u_ < 0 ? -v.u_ : v.u_;
  QString inteira = decimal_cpp::Digitos(a / kEscala);
  QString fracao = decimal_cpp::Digitos(a % kEscala);
  while (fracao.size() < kCasas) fracao.prepend(QLatin1Char('0'));
  if (casas < 0) {
    while (fracao.endsWith(QLatin1Char('0'))) fracao.chop(1);
  } else {
    fracao.truncate(qMin(casas, kCasas));
    while (fracao.size() < casas) fracao.append(QLatin1Char('0'));
  }
  QString texto = fracao.isEmpty() ? inteira : inteira + QLatin1Char('.') + fracao;
  if (v.u_ < 0) texto.prepend(QLatin1Char('-'));
  return texto;
}

QString Decimal::TextoRegional(int casas, bool milhar) const {
  const QString t = Texto(qMax(casas, 0));
  const bool negativo = t.startsWith(QLatin1Char('-'));
  const QString corpo = negativo ? t.mid(1) : t;
  const qsizetype ponto = corpo.indexOf(QLatin1Char('.'));
  QString inteira = ponto < 0 ? corpo : corpo.left(ponto);
  const QString fracao = ponto < 0 ? QString() : corpo.mid(ponto + 1);
  if (milhar)
    for (qsizetype i = inteira.size() - 3; i > 0; i -= 3) inteira.insert(i, os::Regional().ThousandSeparator);
  QString r = fracao.isEmpty() ? inteira : inteira + os::Regional().DecimalSeparator + fracao;
  return negativo ? QLatin1Char('-') + r : r;
}

Decimal Decimal::Arredondado(int casas, Meio meio) const {
  if (casas >= kCasas) return *this;
  const __int128 passo = Potencia(kCasas - casas < 38 ? kCasas - casas : 37);
  __int128 q = u_ / passo;
  const __int128 r = u_ % passo;
  const __int128 dobro = 2 * (r < 0 ? -r : r);
  if (r != 0) {
    bool afasta;  // moves away from zero
    if (dobro != passo) afasta = dobro > passo;
    else if (meio == Meio::LongeDoZero) afasta = true;
    else if (meio == Meio::ParaCima) afasta = r > 0;
    else afasta = (q % 2) != 0;
    if (afasta) q += r > 0 ? 1 : -1;
  }
  return Unidades(q * passo);
}

Decimal Decimal::Trunca(int casas) const {
  casas = qBound(0, casas, kCasas);
  const __int128 escala = Potencia(casas), passo = Potencia(kCasas - casas);
  // The scaled value in units of 1e-5, rounded half away from zero.
  const __int128 escalado = u_ * escala;
  const __int128 q = (escalado >= 0 ? escalado + 5000 : escalado - 5000) / 10000;
  return Unidades(q / 100000 * passo);
}

}  // namespace num

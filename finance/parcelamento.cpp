/*
 * Works out rates, due dates and instalment values for a negotiation, keeping no state between
 * calls. Rates come in two forms that must not be mixed: a monthly rate in percent, and the
 * fraction per period that TaxaPeriodo returns and that ValorParcela and RecalculaPelaTaxa take as
 * i. Powers are computed in double and money is brought back to two decimals in Decimal.
 * DistribuiTotal and RecalculaPelaTaxa change the list they are given and leave the fixed rows
 * alone.
 */
#include "finance/parcelamento.h"

#include <cmath>

#include "base/datas.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"

using num::Decimal;

namespace {
namespace parcelamentoCalc {
double Arred(double v, int casas) { return num::Dec(v).Arredonda(casas).Valor(); }
Decimal Cent(double v) { return num::Dec(v).Arredonda(2); }
}  // namespace parcelamentoCalc
}  // namespace

// The order must follow the enum Frequencia, since a text is matched to its frequency by position:
// index 4 is Dias30, index 11 Personalizada.
QStringList parcelamento::TextosFrequencia() {
  return {QStringLiteral("Diária"),     QStringLiteral("Semanal"),   QStringLiteral("Decendial"),
          QStringLiteral("Quinzenal"),  QStringLiteral("30/60/90/120..."), QStringLiteral("Mensal"),
          QStringLiteral("Bimestral"),  QStringLiteral("Trimestral"), QStringLiteral("Quadrimestral"),
          QStringLiteral("Semestral"),  QStringLiteral("Anual"),     QStringLiteral("Personalizada")};
}

// A month counts as 30 days. Simple interest scales the monthly rate in proportion, compound
// interest takes a power of it: 3 percent a month on Quinzenal gives 0.015 simple and about
// 0.014889 compound.
double parcelamento::TaxaPeriodo(Frequencia f, double taxaMensal, int intervalo, bool simples) {
  const double a = taxaMensal / 100;
  auto potencia = [&](double e) { return std::pow(1 + a, e) - 1; };
  switch (f) {
    case Diaria: return simples ? a / 30 : potencia(1.0 / 30);
    case Semanal: return simples ? a / (30.0 / 7) : potencia(7.0 / 30);
    case Decendial: return simples ? a / 3 : potencia(1.0 / 3);
    case Quinzenal: return simples ? a / 2 : potencia(1.0 / 2);
    case Dias30:
    case Mensal: return a;
    case Bimestral: return simples ? 2 * a : potencia(2);
    case Trimestral: return simples ? 3 * a : potencia(3);
    case Quadrimestral: return simples ? 4 * a : potencia(4);
    case Semestral: return simples ? 6 * a : potencia(6);
    case Anual: return simples ? 12 * a : potencia(12);
    case Personalizada:
      if (intervalo == 30) return a;
      return simples ? a * intervalo / 30 : potencia(intervalo / 30.0);
  }
  return a;
}

// Month steps are counted from the start date and not from the previous instalment, so an
// adjustment made for a short month does not carry over to later due dates.
QDate parcelamento::VencimentoParcela(const QDate& s, Frequencia f, int k, int intervalo) {
  auto meses = [&](int m) { return os::ToQDate(IncMes(os::FromQDate(s), m)); };
  switch (f) {
    case Diaria: return s.addDays(k);
    case Semanal: return s.addDays(7 * k);
    case Decendial: return s.addDays(10 * k);
    case Quinzenal: return s.addDays(15 * k);
    case Dias30: return s.addDays(30 * k);
    case Mensal: return meses(k);
    case Bimestral: return meses(2 * k);
    case Trimestral: return meses(3 * k);
    case Quadrimestral: return meses(4 * k);
    case Semestral: return meses(6 * k);
    case Anual: return meses(12 * k);
    case Personalizada: return s.addDays(static_cast<qint64>(k) * intervalo);
  }
  return s;
}

// The result is the interest alone, without te. For 1000.00, 15 days and 3 percent a month it is
// 15.00 simple and 14.89 compound.
Decimal parcelamento::JuroCarencia(Decimal te, int prazo, double taxa, bool simples) {
  if (taxa <= 0) return {};
  const double t = te.Valor();
  const double v = simples ? t * (prazo * taxa / 30 / 100 + 1) - t : t * std::pow(std::pow(1 + taxa / 100, 1.0 / 30), prazo) - t;
  return parcelamentoCalc::Cent(v);
}

Decimal parcelamento::ValorParcela(Decimal te, Decimal b, int n, double i, bool simples) {
  if (n <= 0) return {};
  const Decimal base = te + b;
  // A rate of 0 (or none) gives equal parts.
  if (i <= 0) return base.Dividido(Decimal::Inteiro(n)).Arredonda(2);
  // Simple interest charges the whole base for all n periods and splits the result: 1000.00 in 4
  // parts at 0.02 gives 1000 * 1.08 / 4 = 270.00.
  if (simples) return parcelamentoCalc::Cent(base.Valor() * (i * n + 1) / n);
  // Constant instalment whose values discounted at i add up to the base: the same 1000.00 in 4
  // parts at 0.02 gives 262.62.
  return parcelamentoCalc::Cent(base.Valor() / ((1 - std::pow(1 + i, -n)) / i));
}

double parcelamento::TaxaPelasParcelas(const QList<Parcela>& parcelas, Decimal te, const QDate& d0, bool simples) {
  if (parcelas.isEmpty() || te <= Decimal()) return 0;
  Decimal soma;
  for (const Parcela& p : parcelas) soma = (soma + p.valor).Arredonda(2);
  // The term is that of the last row in the list, so simple interest relies on the rows being in
  // order of due date.
  const int c = static_cast<int>(d0.daysTo(parcelas.last().vencimento));
  double q = parcelamentoCalc::Arred((soma - te).Valor() / te.Valor(), 8);
  if (q <= 0) q = 0;
  // Instalments adding up to 1080.00 over 1000.00 give q = 0.08; with 60 days that is 0.08 / 60 *
  // 30 = 0.04, returned as 4 percent.
  if (simples) return c == 0 ? 0 : parcelamentoCalc::Arred(q / c * 30, 8) * 100;
  // l and u bracket the daily rate and the search starts at the upper end. u is also its ceiling:
  // while r equals u, halving the distance to u moves nothing.
  double u = parcelamentoCalc::Arred(std::pow(q + 6, 0.033) - 1, 8), l = 0, r = u;
  double d = -te.Valor();
  int tentativas = 0;
  // Bisection on the present value of the instalments. A value above te means the rate is too low,
  // so l rises to r; a value below te means it is too high, so u drops to r. It stops within one
  // cent of te or when the rate has shrunk to zero.
  while (std::fabs(d) > 0.01 && r > 0) {
    if (tentativas >= 150)
      throw Exception(QStringLiteral("O cálculo da Taxa de Juro excedeu o limite de 150 tentativas.\n\rVerifique as informações digitadas."));
    Decimal v;
    for (const Parcela& p : parcelas) {
      const double fator = parcelamentoCalc::Arred(std::pow(1 + r, d0.daysTo(p.vencimento)), 8);
      v += parcelamentoCalc::Cent(p.valor.Valor() / fator);
    }
    d = (v - te).Valor();
    ++tentativas;
    if (d > 0.01) {
      l = r;
      r = parcelamentoCalc::Arred(r + (u - r) / 2, 8);
    } else if (d >= 0) {
      l = r;
    } else if (d < -0.01) {
      u = r;
      r = parcelamentoCalc::Arred(r - (r - l) / 2, 8);
    } else {
      u = r;
    }
  }
  // The daily rate becomes a monthly percentage over 30 days: 0.001 a day gives about 3.0439.
  return (parcelamentoCalc::Arred(std::pow(1 + r, 30), 8) - 1) * 100;
}

Decimal parcelamento::ValorPresente(const QList<Parcela>& parcelas, const QDate& d0, double x, bool simples) {
  if (parcelas.isEmpty()) return {};
  // Simple interest discounts the sum as a whole over the longest term. With 1080.00, 60 days and
  // 4 percent the daily rate rounds to 0.0013, so the result is 1080 / 1.078 = 1001.86.
  if (simples) {
    Decimal s;
    qint64 b = 0;
    for (const Parcela& p : parcelas) {
      s = (s + p.valor).Arredonda(2);
      b = std::max(b, d0.daysTo(p.vencimento));
    }
    const double taxa = parcelamentoCalc::Arred(x / 30 / 100, 4);
    return parcelamentoCalc::Cent(s.Valor() / (taxa * b + 1));
  }
  // The daily rate uses the exponent 0.033 and five decimals, so results differ slightly from
  // those of a 1/30 exponent as in JuroCarencia.
  const double taxa = parcelamentoCalc::Arred(std::pow(1 + x / 100, 0.033) - 1, 5);
  Decimal v;
  for (const Parcela& p : parcelas)
    v += parcelamentoCalc::Cent(p.valor.Valor() / parcelamentoCalc::Arred(std::pow(1 + taxa, d0.daysTo(p.vencimento)), 4));
  return v;
}

int parcelamento::PrazoMedio(const QList<Parcela>& parcelas, const QDate& d0) {
  Decimal soma, ponderada;
  for (const Parcela& p : parcelas) {
    soma += p.valor;
    ponderada += p.valor.Vezes(Decimal::Inteiro(d0.daysTo(p.vencimento)));
  }
  // Guards the division. Otherwise 100.00 at 30 days and 300.00 at 60 days give 21000 / 400 =
  // 52.5, cut to 52.
  if (soma.Zero()) return 0;
  return static_cast<int>(ponderada.Dividido(soma).Trunca(0).Valor());
}

void parcelamento::DistribuiTotal(QList<Parcela>& parcelas, Decimal total) {
  Decimal fixas;
  int livres = 0;
  for (const Parcela& p : parcelas) {
    if (p.fixa) fixas += p.valor;
    else ++livres;
  }
  if (livres == 0) throw Exception(QStringLiteral("Pelo menos uma parcela deve estar não fixa."));
  if (fixas > total) throw Exception(QStringLiteral("As soma das parcelas fixas é maior que o Total Com Juros."));
  // With 100.00 over three free rows the share is 33.33 and the sum 99.99, so the loop from the
  // end gives the last free row 33.34. The check on livres above keeps this from dividing by zero.
  const Decimal parte = (total - fixas).Dividido(Decimal::Inteiro(livres)).Arredonda(2);
  Decimal soma;
  for (Parcela& p : parcelas) {
    if (!p.fixa) p.valor = parte;
    soma += p.valor;
  }
  if (soma != total)
    for (int i = parcelas.size() - 1; i >= 0; --i)
      if (!parcelas[i].fixa) {
        parcelas[i].valor += total - soma;
        break;
      }
}

bool parcelamento::NegociacaoPermitida(const QString& texto, qint64 codTipVenda) {
  if (texto.trimmed().isEmpty()) return false;
  for (const QString& parte : QString(texto).remove(QLatin1Char(' ')).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    // A part that is not a number converts to 0, so ok is needed to keep it from matching a type
    // code of 0.
    if (parte.toLongLong(&ok) == codTipVenda && ok) return false;
  }
  return true;
}

// Works in two passes: first the free rows get a common value p, computed in the interest cases as
// if no row were fixed, then the difference between each fixed row and p is spread over the free
// rows.
void parcelamento::RecalculaPelaTaxa(QList<Parcela>& parcelas, Decimal te, const QDate& d0, double taxa, double i,
                                     bool simples) {
  Decimal fixas;
  int livres = 0;
  qint64 maiorPrazo = 0;
  for (const Parcela& p : parcelas) {
    if (p.fixa) fixas += p.valor;
    else ++livres;
    maiorPrazo = std::max(maiorPrazo, d0.daysTo(p.vencimento));
  }
  if (livres == 0) throw Exception(QStringLiteral("Pelo menos uma parcela deve estar não fixa."));
  const int j = parcelas.size();
  Decimal p;
  if (simples) {
    const double c = taxa / 30 / 100;
    const Decimal pf = parcelamentoCalc::Cent(fixas.Valor() / (maiorPrazo * c + 1));
    if (i > 0) {
      const Decimal t = parcelamentoCalc::Cent(te.Valor() * (j * i + 1));
      p = t > pf ? t.Dividido(Decimal::Inteiro(j)).Arredonda(2) : Decimal();
    } else {
      p = pf >= te ? Decimal() : te.Dividido(Decimal::Inteiro(j)).Arredonda(2);
    }
  } else if (i > 0) {
    p = parcelamentoCalc::Cent(te.Valor() / ((1 - std::pow(1 + i, -j)) / i));
  } else {
    // Here the fixed values are already taken off te, which is why the compound case without a
    // rate returns below before the compensation.
    p = te > fixas ? (te - fixas).Dividido(Decimal::Inteiro(livres)).Arredonda(2) : Decimal();
  }
  for (Parcela& x : parcelas)
    if (!x.fixa) x.valor = p;
  if (fixas.Zero() || (!simples && i <= 0)) return;
  const double d = std::pow(1 + taxa / 100, 1.0 / 30) - 1;
  for (const Parcela& f : parcelas) {
    if (!f.fixa) continue;
    const Decimal dif = (f.valor - p).Abs().Arredonda(2);
    Decimal parte;
    if (simples) {
      parte = dif.Dividido(Decimal::Inteiro(livres)).Arredonda(2);
    } else {
      // With compound interest the difference is discounted to d0, split there, and each share is
      // then carried forward to the due date of the free row that takes it.
      const Decimal hoje = parcelamentoCalc::Cent(dif.Valor() / std::pow(1 + d, d0.daysTo(f.vencimento)));
      parte = hoje.Dividido(Decimal::Inteiro(livres)).Arredonda(2);
    }
    for (Parcela& x : parcelas) {
      if (x.fixa) continue;
      const Decimal aqui = simples ? parte : parcelamentoCalc::Cent(parte.Valor() * std::pow(1 + d, d0.daysTo(x.vencimento)));
      // A fixed row above p lowers the free rows and one below raises them. With simple interest,
      // p = 300.00, a fixed row of 400.00 and two free rows, each free row drops by 50.00 to
      // 250.00. A value never falls below zero.
      if (f.valor > p) x.valor = x.valor > aqui ? x.valor - aqui : Decimal();
      else x.valor += aqui;
    }
  }
}

#pragma once
// The calculations of the instalment negotiation with interest, apart from
// its window: rate per period of a frequency, due dates, instalment values
// by the rate, the rate implied by typed instalments, present value and
// average term, and whether a negotiation type may be negotiated.
#include <QDate>
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace parcelamento {

enum Frequencia {
  Diaria, Semanal, Decendial, Quinzenal, Dias30, Mensal, Bimestral, Trimestral, Quadrimestral, Semestral, Anual,
  Personalizada
};
// The texts of the frequency list, by index.
QStringList TextosFrequencia();

// The rate per period (a fraction) from a monthly rate in percent.
double TaxaPeriodo(Frequencia f, double taxaMensal, int intervalo, bool simples);
// Due date of instalment k (1..n) from the start date.
QDate VencimentoParcela(const QDate& inicio, Frequencia f, int k, int intervalo);
// Interest of the delay of the first instalment (prazo days), rounded.
num::Decimal JuroCarencia(num::Decimal te, int prazo, double taxaMensal, bool simples);
// Instalment value of n instalments over te plus the delay interest b at
// the rate per period i (a rate not above 0: equal parts), rounded.
num::Decimal ValorParcela(num::Decimal te, num::Decimal b, int n, double i, bool simples);

struct Parcela {
  QDate vencimento;
  num::Decimal valor;
  bool fixa = false;
};
// The monthly rate in percent implied by the instalments over te (days
// counted from d0). Compound interest searches the daily rate and raises
// the attempt-limit message after 150 attempts.
double TaxaPelasParcelas(const QList<Parcela>& parcelas, num::Decimal te, const QDate& d0, bool simples);
// Present value of the instalments at a monthly rate in percent.
num::Decimal ValorPresente(const QList<Parcela>& parcelas, const QDate& d0, double taxaMensal, bool simples);
// Value-weighted average term in whole days (0 for no instalments).
int PrazoMedio(const QList<Parcela>& parcelas, const QDate& d0);
// Spreads a total with interest over the free instalments (the fixed ones
// keep their values; the last free one takes what rounding left). Raises
// "Pelo menos uma parcela deve estar não fixa." and "As soma das parcelas
// fixas é maior que o Total Com Juros.".
void DistribuiTotal(QList<Parcela>& parcelas, num::Decimal total);
// Recomputes the free instalments by the rate (monthly, percent) over te,
// compensating the fixed ones; raises "Pelo menos uma parcela deve estar
// não fixa." when every row is fixed.
void RecalculaPelaTaxa(QList<Parcela>& parcelas, num::Decimal te, const QDate& d0, double taxaMensal, double i,
                       bool simples);
// The parameter TPVBLQNEGJUR: a list of negotiation type codes separated by
// commas; true when the note's type may be negotiated (the list is set and
// does not hold it). Codes are compared as whole numbers.
bool NegociacaoPermitida(const QString& tpvBlqNegJur, qint64 codTipVenda);

}  // namespace parcelamento

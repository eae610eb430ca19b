#pragma once
// What a formula a user typed may do: the functions it may call and the
// range its result must lie in. Cost, price and discount formulas,
// commission formulas and the instalment formulas of negotiation types all
// evaluate through this one list.
#include <QSet>
#include <QString>

namespace formulas {

// The evaluator's arithmetic, text and date functions, the report library's
// pure ones and the business functions that read prices, stock and taxes.
// Nothing that writes (BDSETVAR, MEMSETVAR), reads settings or any table at
// will (BUSCATSIPAR, BDGETVAR, PDES) or waits for a person (MEMEDTVAR).
const QSet<QString>& FuncoesPermitidas();
// The value itself when it is a finite number within what the amount
// columns the formulas feed hold; otherwise raises "Erro na fórmula:
// resultado fora do intervalo dos valores (...)".
double NoIntervalo(double v);

}  // namespace formulas

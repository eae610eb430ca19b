#pragma once
// Arithmetic of the note discounts dialog, free of widgets and datasets:
// the progressive cascade, the spread of discounts and interest over the
// items, the spread of values over the instalments, the average term and
// the interest of the instalments.
#include <QDate>
#include <QVector>

#include "platform/num/Decimal.h"

namespace descontos_nota {

using num::Decimal;

// Value of a percentage of a base, cut to cents.
Decimal ValorDoPercentual(Decimal perc, Decimal base);
// Percentage a value is of a base, cut to 4 places; 0 when the base is 0.
Decimal PercentualDoValor(Decimal valor, Decimal base);

// One progressive discount: the percentage typed, the base it applied to and
// the value it gave.
struct Progressivo {
  Decimal perc;
  Decimal base;
  Decimal valor;
};
// Each discount applies to what the earlier ones left, starting at `base`.
void RecalculaProgressivos(QVector<Progressivo>& linhas, Decimal base);

// What an item receives of the note's discount and product interest.
struct ParteItem {
  Decimal desconto;
  Decimal juros;
};
// Shares by item VLRTOT over the sum of VLRTOT of the items taking part; the
// last item takes the rest, so the parts add up to the totals. Raises
// "Desconto maior que o valor do item %d." (the item's position from 1) when
// an item's discount part would exceed its value, and "Quantidade zero." when
// the items are worth nothing while a discount or interest is to be spread.
QVector<ParteItem> DistribuiDescontosItens(const QVector<Decimal>& vlrTot, Decimal desconto, Decimal juros);

// One instalment of the financial panel.
struct Parcela {
  Decimal vlrOriginal;  // VLRDESDOBORIGINAL
  Decimal vlrDesdob;
  Decimal vlrFrete;
  QDate dtNeg;
  QDate dtVenc;
  int prazo = 0;
  Decimal juroProduto, totalProduto;
  Decimal juroFrete, totalFrete;
  Decimal totalParcela;
};

// Spreads the products value p3 and the freight f over the instalments: the
// first keeps its typed value when `priParFixa`, else by the loaded values.
void DistribuiParcelas(QVector<Parcela>& parcelas, Decimal p3, Decimal f, bool priParFixa);

struct Prazo {
  Decimal somaProdutos;  // "Valor Produtos 4"
  Decimal somaFrete;     // "Valor Frete 2"
  int prazoMedio = 0;    // "Prazo Médio"
  Decimal taxa;          // "% Juro ao Mês"
};
// Fills each instalment's PRAZO and gives the weighted average term and the
// monthly rate it selects.
Prazo CalculaPrazoMedio(QVector<Parcela>& parcelas, int diasPrazoMedio, Decimal jurosDentro, Decimal jurosFora);

// `valor` grown by simple interest for the days beyond whole months and
// compound interest for each month of 30 days, each step rounded to cents.
Decimal ComJuros(Decimal valor, Decimal taxaMes, int dias);

// Spreads the interest of products and freight over the instalments and sets
// their totals.
void DistribuiJuros(QVector<Parcela>& parcelas, Decimal juroProdutos, Decimal juroFrete, bool priParFixa);

}  // namespace descontos_nota

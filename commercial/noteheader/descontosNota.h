#pragma once
// Arithmetic of the note discounts dialog, free of widgets and datasets:
// the progressive cascade, the spread of discounts and interest over the
// items, the spread of values over the instalments, the average term and
// the interest of the instalments.
#include <QDate>
#include <QVector>

namespace descontos_nota {

// Value of a percentage of a base, cut to cents.
double ValorDoPercentual(double perc, double base);
// Percentage a value is of a base, cut to 4 places; 0 when the base is 0.
double PercentualDoValor(double valor, double base);

// One progressive discount: the percentage typed, the base it applied to and
// the value it gave.
struct Progressivo {
  double perc = 0;
  double base = 0;
  double valor = 0;
};
// Each discount applies to what the earlier ones left, starting at `base`.
void RecalculaProgressivos(QVector<Progressivo>& linhas, double base);

// What an item receives of the note's discount and product interest.
struct ParteItem {
  double desconto = 0;
  double juros = 0;
};
// Shares by item VLRTOT over the sum of VLRTOT of the items taking part; the
// last item takes the rest, so the parts add up to the totals. Raises
// "Desconto maior que o valor do item %d." (the item's position from 1) when
// an item's discount part would exceed its value, and "Quantidade zero." when
// the items are worth nothing while a discount or interest is to be spread.
QVector<ParteItem> DistribuiDescontosItens(const QVector<double>& vlrTot, double desconto, double juros);

// One instalment of the financial panel.
struct Parcela {
  double vlrOriginal = 0;  // VLRDESDOBORIGINAL
  double vlrDesdob = 0;
  double vlrFrete = 0;
  QDate dtNeg;
  QDate dtVenc;
  int prazo = 0;
  double juroProduto = 0, totalProduto = 0;
  double juroFrete = 0, totalFrete = 0;
  double totalParcela = 0;
};

// Spreads the products value p3 and the freight f over the instalments: the
// first keeps its typed value when `priParFixa`, else by the loaded values.
void DistribuiParcelas(QVector<Parcela>& parcelas, double p3, double f, bool priParFixa);

struct Prazo {
  double somaProdutos = 0;  // "Valor Produtos 4"
  double somaFrete = 0;     // "Valor Frete 2"
  int prazoMedio = 0;       // "Prazo Médio"
  double taxa = 0;          // "% Juro ao Mês"
};
// Fills each instalment's PRAZO and gives the weighted average term and the
// monthly rate it selects.
Prazo CalculaPrazoMedio(QVector<Parcela>& parcelas, int diasPrazoMedio, double jurosDentro, double jurosFora);

// `valor` grown by simple interest for the days beyond whole months and
// compound interest for each month of 30 days, each step rounded to cents.
double ComJuros(double valor, double taxaMes, int dias);

// Spreads the interest of products and freight over the instalments and sets
// their totals.
void DistribuiJuros(QVector<Parcela>& parcelas, double juroProdutos, double juroFrete, bool priParFixa);

}  // namespace descontos_nota

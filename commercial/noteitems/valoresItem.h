#pragma once
// The arithmetic of a note item's values, apart from the widgets and the
// datasets: alternative units, the item total, the discount base, value and
// percentage, the net unit value, the item's share of the note foot, the
// purity price, the weight from sacks, the quantity from measures and the
// price corrections of the price lookup. Every amount is a num::Decimal and
// every rounding is its Arredonda (the system's rounding) or Trunca.
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace valoresItem {

using num::Decimal;

// An item's unit as the conversions see it: an alternative unit of the
// product (TGFVOA) converts only when its QUANTIDADE is not 1.
struct TUnidadeItem {
  bool alternativa = false;
  Decimal quantidade = Decimal::Inteiro(1);
  bool divide = false;  // DIVIDEMULTIPLICA "D"
  Decimal multipVlr = Decimal::Inteiro(1);
  Decimal m3;
  bool Converte() const { return alternativa && quantidade != Decimal::Inteiro(1) && !quantidade.Zero(); }
};

// Quantity: stored (product unit) to shown (item unit) and typed back;
// rounded to `casas` (the commercial value decimals).
Decimal QtdParaUnidadeItem(Decimal armazenada, const TUnidadeItem& u, int casas);
Decimal QtdDaUnidadeItem(Decimal digitada, const TUnidadeItem& u, int casas);
// Unit price: stored to shown and typed back (the inverse factor).
Decimal PrecoParaUnidadeItem(Decimal armazenado, const TUnidadeItem& u, int casas);
Decimal PrecoDaUnidadeItem(Decimal digitado, const TUnidadeItem& u, int casas);
// Whether a stored quantity is a whole count of the unit's packs: taken to
// the unit (rounded to decQtd) and back, both compared at 6 places.
bool QuantidadeCabeNaUnidade(Decimal armazenada, const TUnidadeItem& u, int decQtd);

// Quantity x unit price to 2 places (cut instead with `truncar`).
Decimal ValorTotal(Decimal quantidade, Decimal vlrUnit, bool truncar);

// The amount the discount percentage is taken on.
struct TBaseDesconto {
  Decimal vlrTot, vlrIpiSomado, vlrSubst, servicos, vlrRepred;
  bool percSemImpostos = false;  // PERCSEMIMP
  bool regra9Venda = false;      // price-table rule 9 outside the purchase side
  bool somaSubst = true;         // the TOP's SOMASUBST is not "N"
};
Decimal BaseDesconto(const TBaseDesconto& b);

// VLRDESC from PERCDESC: on the purchase side to the cost decimals, else to
// 2 places, with `porUnidade` (ARREDDESCITE) a whole amount per unit (the
// per-unit value rounded to decVlr). Empty when the quantity is 0 with a
// percentage set (the value stays as it is).
std::optional<Decimal> ValorDesconto(Decimal base, Decimal percDesc, Decimal quantidade, bool compra, int custoDec,
                                     bool porUnidade, int decVlr);
// A discount value as a percentage of the base, to 2 places; 0 for a base
// of 0.
Decimal PercentualDoDesconto(Decimal desconto, Decimal base);
// The item's progressive discount as a percentage of its base, to 4
// places; 0 for a base of 0.
Decimal PercentualProgressivo(Decimal desconto, Decimal base);
// (VLRUNIT - fixed price) / VLRUNIT x 100 to 2 places; 0 for a unit price
// of 0.
Decimal PercentualPrecoFixo(Decimal vlrUnit, Decimal precoFixo);

// The net unit value: net / quantity as a currency value (4 places); 0 for a
// quantity of 0.
Decimal ValorLiquidoUnitario(Decimal liquido, Decimal quantidade);

// The item's share of the note-foot adjustments.
struct TPe {
  bool abaServicos = false;
  Decimal base;  // L: net + IPI to add - services + ST to add
  Decimal vlrDescServ, totServ;  // services tab
  Decimal totProd, vlrSeg, vlrDestaque, vlrJuro, vlrDescTot, vlrEmb, ipiEmb, vlrFrete;
  bool ipiEmbIncluso = false;  // TIPIPIEMB "I"
  bool freteIncluso = false;   // TIPFRETE "S"
};
Decimal ParticipacaoPe(const TPe& p);

// Unit price of a crop entry from its purity: (point x purity x quantity) /
// quantity to decVlr; empty when a value is 0 or the quantity not above 0.
std::optional<Decimal> PrecoPureza(Decimal vlrPtoPureza, Decimal percPureza, Decimal quantidade, int decVlr);
// Sacks x sack weight to 2 places; 0 when either is 0.
Decimal PesoSacas(Decimal sacas, Decimal pesoSaca);
// Quantity of a product sold by volume: count x width x length x M3.
Decimal QuantidadeM3(Decimal qtde, Decimal largura, Decimal comprimento, Decimal m3);

// Price corrections of the price lookup.
// A table price that includes IPI, without it (2 places).
Decimal PrecoSemIPI(Decimal preco, Decimal percIpi);
// The transfer price of the sales-line installations: (1 - DESCMAX/100) x
// 0.4 x price, 2 places.
Decimal PrecoTransferencia(Decimal descMax, Decimal preco);
// FOB weight discount: price - VLRDESC / 1000 x gross weight.
Decimal DescontoFOBPeso(Decimal preco, Decimal vlrDesc, Decimal pesoBruto);
// FOB region discount: price - percent x price / 100.
Decimal DescontoFOBRegiao(Decimal preco, Decimal perc);
// A negotiation-type rate on a price: "U" raises, any other lowers; to
// `casas`.
Decimal AplicaTaxa(Decimal preco, Decimal taxaPercentual, bool aumenta, int casas);

// Repricing and cost walks over all items of a note.
// The unit price of a bonus item: the cost less the bonus value per unit
// (bonificacao / quantidade to `casas`); no quantity, no bonus per unit.
Decimal PrecoBonificado(Decimal vlrCus, Decimal bonificacao, Decimal quantidade, int casas);
// The item's discount after the header's percentage h is spread onto its
// own p: p + h, held to the product's maximum when one is given, and to
// 100 when limitaCem.
Decimal PercentualComCabecalho(Decimal p, Decimal h, std::optional<Decimal> descMax, bool limitaCem);
// The sale price of a cost without a price formula: custo + custo x
// margem / 100, to `casas`.
Decimal PrecoPelaMargem(Decimal custo, Decimal margem, int casas);

// A number typed in a grid cell: the thousands marks removed, then the
// regional decimal separator; empty when it is not a number ("1.2x3").
std::optional<Decimal> TextoParaNumero(const QString& texto);

}  // namespace valoresItem

#pragma once
// The one conversion between a product's own unit and one of its
// alternative units (TGFVOA): quantities, stock and prices alike, for the
// price query, the selection hub's item grid and whoever converts next.
//
// QUANTIDADE tells how many units of one side the other holds. Kind "D":
// one product unit holds QUANTIDADE alternative units (grams in a kilo), so
// a quantity is multiplied and a price divided. Kind "M" (and a blank kind,
// as the note engine and the note header read it): one alternative unit
// holds QUANTIDADE product units (a box of 12), so a quantity is divided and
// a price multiplied. MULTIPVLR, when not 0, multiplies the converted price.
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace unidades {

struct TUnidadeAlternativa {
  num::Decimal Quantidade;
  QString DivideMultiplica;
  num::Decimal MultipVlr;
};

// Kind "D" (blanks around ignored); every other kind multiplies.
bool Divide(const QString& divideMultiplica);

// A quantity (stock, reserve, available) of the product's unit in the
// alternative unit; empty for a dividing conversion by a QUANTIDADE of 0.
std::optional<num::Decimal> QtdNaUnidade(num::Decimal qtdProduto, const TUnidadeAlternativa& u);
// A quantity of the alternative unit in the product's unit; empty for a
// dividing conversion by a QUANTIDADE of 0.
std::optional<num::Decimal> QtdDaUnidade(num::Decimal qtdAlternativa, const TUnidadeAlternativa& u);
// The price of one alternative unit from the product's unit price: kind "M"
// times QUANTIDADE, otherwise divided by it (the price itself when it is 0),
// then times MULTIPVLR when that is not 0.
num::Decimal PrecoNaUnidade(num::Decimal preco, const TUnidadeAlternativa& u);

}  // namespace unidades

#include "pricing/unidadesAlternativas.h"

namespace unidades {

bool Divide(const QString& divideMultiplica) { return divideMultiplica.trimmed() == QLatin1String("D"); }

std::optional<num::Decimal> QtdNaUnidade(num::Decimal qtdProduto, const TUnidadeAlternativa& u) {
  if (Divide(u.DivideMultiplica)) return qtdProduto * u.Quantidade;
  if (u.Quantidade.Zero()) return std::nullopt;
  return qtdProduto / u.Quantidade;
}

std::optional<num::Decimal> QtdDaUnidade(num::Decimal qtdAlternativa, const TUnidadeAlternativa& u) {
  if (!Divide(u.DivideMultiplica)) return qtdAlternativa * u.Quantidade;
  if (u.Quantidade.Zero()) return std::nullopt;
  return qtdAlternativa / u.Quantidade;
}

num::Decimal PrecoNaUnidade(num::Decimal preco, const TUnidadeAlternativa& u) {
  num::Decimal r = preco;
  if (!Divide(u.DivideMultiplica))
    r = preco * u.Quantidade;
  else if (!u.Quantidade.Zero())
    r = preco / u.Quantidade;
  if (!u.MultipVlr.Zero()) r = r * u.MultipVlr;
  return r;
}

}  // namespace unidades

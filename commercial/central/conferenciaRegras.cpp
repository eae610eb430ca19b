#include "commercial/central/conferenciaRegras.h"

namespace conferencia {

QList<TAtendimento> Atende(num::Decimal quantidade, QList<TOrigem>& origens) {
  QList<TAtendimento> atendidos;
  for (TOrigem& o : origens) {
    if (quantidade <= num::Decimal()) break;
    if (o.Restante <= num::Decimal()) continue;
    const num::Decimal parte = o.Restante < quantidade ? o.Restante : quantidade;
    // The quantity still to serve drops by what this origin served before
    // the origin's remainder is spent, so the next origins serve only the
    // rest.
    quantidade -= parte;
    o.Restante -= parte;
    atendidos.append({o.NuNota, o.Sequencia, parte});
  }
  return atendidos;
}

num::Decimal PrecoMedioPonderado(const QList<TPrecoOrigem>& origens) {
  num::Decimal soma, qtd;
  for (const TPrecoOrigem& o : origens) {
    soma += o.ValorLiquido / o.QtdNeg * o.QtdAtendida;
    qtd += o.QtdAtendida;
  }
  return qtd.Zero() ? num::Decimal() : (soma / qtd).Arredonda(7);
}

num::Decimal TRateio::Parte(num::Decimal qtdContada, bool ultima) {
  if (ultima) return ParteFixa({}, true);
  return ParteFixa((qtdContada * soma_ / qtdNota_).Arredonda(2), false);
}

num::Decimal TRateio::ParteFixa(num::Decimal parte, bool ultima) {
  if (ultima) {
    const num::Decimal resto = resto_;
    resto_ = {};
    return resto;
  }
  resto_ -= parte;
  return parte;
}

}  // namespace conferencia

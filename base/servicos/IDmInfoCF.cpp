#include "base/servicos/IDmInfoCF.h"

void TInfoCF::AdicionaItem(const TItemCF& item) {
  itens_.push_back(item);
  totalItens += item.total;
}

void TInfoCF::CalculaICMSItem(TItemCF& item) {
  if (item.situacao >= TItemCF::Substituicao && item.situacao <= TItemCF::NaoTributado) {
    item.baseICMS = {};
    item.vlrICMS = {};
    return;
  }
  item.baseICMS = item.total;
  item.vlrICMS = item.baseICMS.Percentual(item.aliquota).Arredonda(2);
}

void TInfoCF::RateiaDesconto() {
  if (desconto.Zero() || totalItens.Zero()) {
    for (TItemCF& i : itens_) CalculaICMSItem(i);
    return;
  }
  num::Decimal resto = desconto;
  int maior = -1;
  std::vector<num::Decimal> partes;
  partes.reserve(itens_.size());
  for (size_t n = 0; n < itens_.size(); ++n) {
    const TItemCF& i = itens_[n];
    partes.push_back(i.total.Vezes(desconto).Dividido(totalItens).Arredonda(2));
    resto -= partes.back();
    if (maior < 0 || i.total > itens_[static_cast<size_t>(maior)].total) maior = static_cast<int>(n);
  }
  for (size_t n = 0; n < itens_.size(); ++n) {
    itens_[n].total -= partes[n];
    CalculaICMSItem(itens_[n]);
  }
  if (maior >= 0) {
    TItemCF& m = itens_[static_cast<size_t>(maior)];
    m.total -= resto;
    CalculaICMSItem(m);
  }
}

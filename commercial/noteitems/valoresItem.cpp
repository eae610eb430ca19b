#include "commercial/noteitems/valoresItem.h"

#include "platform/os/Regional.h"

namespace valoresItem {

namespace {
const Decimal kCem = Decimal::Inteiro(100);
const Decimal kUm = Decimal::Inteiro(1);
}  // namespace

Decimal QtdParaUnidadeItem(Decimal armazenada, const TUnidadeItem& u, int casas) {
  if (!u.Converte()) return armazenada;
  return (u.divide ? armazenada * u.quantidade : armazenada / u.quantidade).Arredonda(casas);
}

Decimal QtdDaUnidadeItem(Decimal digitada, const TUnidadeItem& u, int casas) {
  if (!u.Converte()) return digitada;
  return (u.divide ? digitada / u.quantidade : digitada * u.quantidade).Arredonda(casas);
}

Decimal PrecoParaUnidadeItem(Decimal armazenado, const TUnidadeItem& u, int casas) {
  if (!u.Converte()) return armazenado;
  return (u.divide ? armazenado / u.quantidade : armazenado * u.quantidade).Arredonda(casas);
}

Decimal PrecoDaUnidadeItem(Decimal digitado, const TUnidadeItem& u, int casas) {
  if (!u.Converte()) return digitado;
  return (u.divide ? digitado * u.quantidade : digitado / u.quantidade).Arredonda(casas);
}

bool QuantidadeCabeNaUnidade(Decimal armazenada, const TUnidadeItem& u, int decQtd) {
  if (!u.Converte() || armazenada.Zero()) return true;
  const Decimal naUnidade = (u.divide ? armazenada * u.quantidade : armazenada / u.quantidade).Arredonda(decQtd);
  const Decimal deVolta = u.divide ? naUnidade / u.quantidade : naUnidade * u.quantidade;
  return armazenada.Arredonda(6) == deVolta.Arredonda(6);
}

Decimal ValorTotal(Decimal quantidade, Decimal vlrUnit, bool truncar) {
  const Decimal total = quantidade * vlrUnit;
  return truncar ? total.Trunca(2) : total.Arredonda(2);
}

Decimal BaseDesconto(const TBaseDesconto& b) {
  if (b.percSemImpostos) return b.vlrTot - b.servicos;
  if (!b.regra9Venda) return b.vlrTot + b.vlrIpiSomado + (b.somaSubst ? b.vlrSubst : Decimal()) - b.servicos;
  return b.vlrTot + b.vlrIpiSomado + b.vlrSubst - b.servicos - b.vlrRepred;
}

std::optional<Decimal> ValorDesconto(Decimal base, Decimal percDesc, Decimal quantidade, bool compra, int custoDec,
                                     bool porUnidade, int decVlr) {
  if (percDesc.Zero()) return Decimal();
  if (quantidade.Zero()) return std::nullopt;
  const Decimal bruto = base.Percentual(percDesc);
  if (compra) return bruto.Arredonda(custoDec);
  Decimal desconto = bruto.Arredonda(2);
  if (porUnidade) desconto = (quantidade * (desconto / quantidade).Arredonda(decVlr)).Arredonda(2);
  return desconto;
}

Decimal PercentualDoDesconto(Decimal desconto, Decimal base) {
  if (base.Zero()) return {};
  return (desconto / base * kCem).Arredonda(2);
}

Decimal PercentualProgressivo(Decimal desconto, Decimal base) {
  if (base.Zero()) return {};
  return (desconto / base * kCem).Arredonda(4);
}

Decimal PercentualPrecoFixo(Decimal vlrUnit, Decimal precoFixo) {
  if (vlrUnit.Zero()) return {};
  return ((vlrUnit - precoFixo) / vlrUnit * kCem).Arredonda(2);
}

Decimal ValorLiquidoUnitario(Decimal liquido, Decimal quantidade) {
  if (quantidade.Zero()) return {};
  return (liquido / quantidade).ArredondaLonge(4);
}

Decimal ParticipacaoPe(const TPe& p) {
  if (p.abaServicos) {
    if (p.totServ.Zero()) return {};
    const Decimal divisor = p.vlrDescServ + p.totServ;
    return (p.vlrDescServ * p.base / divisor).Arredonda(2);
  }
  if (p.totProd.Zero()) return {};
  Decimal ajuste = p.vlrSeg + p.vlrDestaque + p.vlrJuro - p.vlrDescTot;
  if (p.ipiEmbIncluso) ajuste += p.vlrEmb + p.ipiEmb;
  if (p.freteIncluso) ajuste += p.vlrFrete;
  const Decimal divisor = p.totProd + p.vlrDescTot - p.vlrJuro;
  return (-(p.base * ajuste) / divisor).Arredonda(2);
}

std::optional<Decimal> PrecoPureza(Decimal vlrPtoPureza, Decimal percPureza, Decimal quantidade, int decVlr) {
  if (vlrPtoPureza.Zero() || percPureza.Zero() || quantidade <= Decimal()) return std::nullopt;
  return (vlrPtoPureza * percPureza * quantidade / quantidade).Arredonda(decVlr);
}

Decimal PesoSacas(Decimal sacas, Decimal pesoSaca) {
  if (sacas.Zero() || pesoSaca.Zero()) return {};
  return (sacas * pesoSaca).Arredonda(2);
}

Decimal QuantidadeM3(Decimal qtde, Decimal largura, Decimal comprimento, Decimal m3) {
  return qtde * largura * comprimento * m3;
}

Decimal PrecoSemIPI(Decimal preco, Decimal percIpi) {
  return (preco / (kUm + percIpi / kCem)).Arredonda(2);
}

Decimal PrecoTransferencia(Decimal descMax, Decimal preco) {
  return ((kUm - descMax / kCem) * Decimal::DeUnidades(4, 1) * preco).Arredonda(2);
}

Decimal DescontoFOBPeso(Decimal preco, Decimal vlrDesc, Decimal pesoBruto) {
  return preco - vlrDesc / Decimal::Inteiro(1000) * pesoBruto;
}

Decimal DescontoFOBRegiao(Decimal preco, Decimal perc) { return preco - preco.Percentual(perc); }

Decimal AplicaTaxa(Decimal preco, Decimal taxaPercentual, bool aumenta, int casas) {
  const Decimal fator = aumenta ? kUm + taxaPercentual / kCem : kUm - taxaPercentual / kCem;
  return (preco * fator).Arredonda(casas);
}

std::optional<Decimal> TextoParaNumero(const QString& texto) {
  if (texto.trimmed().isEmpty()) return std::nullopt;
  return Decimal::DeTextoRegional(texto);
}

Decimal PrecoBonificado(Decimal vlrCus, Decimal bonificacao, Decimal quantidade, int casas) {
  if (quantidade.Zero()) return vlrCus;
  return vlrCus - (bonificacao / quantidade).Arredonda(casas);
}

Decimal PercentualComCabecalho(Decimal p, Decimal h, std::optional<Decimal> descMax, bool limitaCem) {
  Decimal r = p + h;
  if (descMax && *descMax < r) r = *descMax;
  if (limitaCem && kCem < r) r = kCem;
  return r;
}

Decimal PrecoPelaMargem(Decimal custo, Decimal margem, int casas) {
  return (custo + custo.Percentual(margem)).Arredonda(casas);
}

}  // namespace valoresItem

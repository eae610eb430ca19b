#include "commercial/noteitems/menuItens.h"

#include "base/conversoes.h"

namespace {
namespace menuItens {

const char* const kBens = "Bens";
const char* const kLote = "Opções por Lote";
const char* const kAtalhos = "Atalhos";
const char* const kCtrlP = "Exibição no Ctrl+P";
const char* const kPesquisas = "Opções p/controlar Pesquisas";

const TItemMenuItens kItens[] = {
    {"Atualização On-Line", "", "", false, false, true},
    {"Salvar", "", "", true, false, false},
    {"Pedidos...", "", "", false, false, false},
    {"Números de Série...", "", "", false, false, false},
    {"Revenda (por Fórmula)...", "", "", false, false, false},
    {"Multiplicador...", "", "", false, false, false},
    {"Preços...", "Ctrl+P", "", false, false, false},
    {"Lançar por Local/Controle...", "Ctrl+G", "", false, false, false},
    {"Lançar por Cód.Barra...", "Ctrl+B", "", false, false, false},
    {"Separação por cód. barra p/ produto selecionado...", "", "", false, false, false},
    {"Incluir os Produtos do Carrinho de Compras", "", "", false, false, false},
    {"Data Vigor", "", "", false, true, false},
    {"-", "", "", false, false, false},
    {"Pesquisar sem pedido de origem...", "", "", false, false, false},
    {"Compra de Bens...", "", kBens, false, false, false},
    {"Baixa de Bens...", "", kBens, false, false, false},
    {"Retorno de Bens...", "", kBens, false, false, false},
    {"Devolução de Venda de Bens...", "", kBens, false, false, false},
    {"Faturamento...", "", kBens, false, false, false},
    {"Informações Adicionais do &Lote...", "", kLote, false, false, false},
    {"Data de Validade do Lote...", "Ctrl+F9", kLote, false, false, false},
    {"Atender Lote por Data de Validade", "Ctrl+F7", kLote, false, false, false},
    {"Buscar MP de Terceiros pela Produção", "", kLote, false, false, false},
    {"Desmembrar Item Por Lote...", "Ctrl+L", kLote, false, false, false},
    {"Data de Fabricação", "", kLote, false, false, false},
    {"Outros Impostos...", "", "", false, false, false},
    {"Marcar Item como Não Pendente", "", "", false, false, false},
    {"Desconto Progressivo", "Ctrl+D", "", false, true, false},
    {"Visualizar...", "", "", false, false, false},
    {"Resumo MP...", "", "", false, false, false},
    {"Informar Dimensões...", "", "", false, false, false},
    {"Parâmetros dos Itens...", "", "", false, false, false},
    {"Campos...", "", "", false, false, false},
    {"Incluir...", "F11", kAtalhos, false, false, false},
    {"Alterar...", "F12", kAtalhos, false, false, false},
    {"Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro", "", kCtrlP, false, false, true},
    {"Exibir no CTRL+P Somente Produtos de Consignações Pendentes do Parceiro", "", kCtrlP, false, false, true},
    {"Pesquisar por Cód.Barra do Estoque/Unid.Alternativa", "", kPesquisas, false, false, true},
    {"Pesquisar por Cód.Volume", "", kPesquisas, false, false, true},
    {"Pesquisar por Cód.Vend./Executante", "", kPesquisas, false, false, true},
    {"Tirar auxiliar de pesquisa de produtos", "", kPesquisas, false, false, true},
    {"Telefone e SIMCARD...", "", "", false, false, false},
    {"Consultar/Alterar Dados do Imposto do Item...", "", "", false, false, false},
    {"Declaração de Importação e Adições...", "", "", false, false, false},
    {"Pesagem Item...", "", "", true, false, false},
    {"Laudo Item...", "", "", true, false, false},
    {"Provisionar Entrega...", "", "", false, false, false},
    {"Avaliação de Fornecedores", "", "", false, false, false},
    {"Imprimir Ordem de Corte", "", "", false, false, false},
    {"Imprimir laudo do produto/lote", "", "", false, false, false},
    {"Importar laudo HVI com explosão de lote", "", "", false, false, false},
    {"Atualizar Estoque de todos os itens, EXCLUINDO os que estejam em falta", "", "", true, false, false},
    {"Separação de Carga...", "", "", false, false, false},
    {"Caixas Vinculadas...", "", "", false, false, false},
    {"Caixas para Devolução...", "", "", false, false, false},
};

}  // namespace menuItens
}  // namespace

const TItemMenuItens* ItensMenuItens(int& quantos) {
  quantos = static_cast<int>(std::size(menuItens::kItens));
  return menuItens::kItens;
}

QMap<QString, TRegraEntradaResumo> RegrasMenuItens(const TEstadoMenuItens& e) {
  using conv::Em;
  QMap<QString, TRegraEntradaResumo> r;
  auto habilita = [&r](const char* c, bool sim) { r[QString::fromUtf8(c)].Habilitado = sim; };
  auto visivel = [&e](const char* c) { return e.Visiveis.value(QString::fromUtf8(c), true); };
  const bool kindL = e.Kind == QLatin1String("L");
  r[QStringLiteral("Atualizar Estoque de todos os itens, EXCLUINDO os que estejam em falta")].Visivel =
      e.EstoqueCortando && e.AdiarAtualEst == QLatin1String("S") &&
      (e.AtualEst == QLatin1String("B") || e.AtualEstMP == -1);
  habilita("Pedidos...", visivel("Pedidos...") && e.TemProduto);
  habilita("Números de Série...", e.TemProduto && e.AtualEst != QLatin1String("R") &&
                                      (e.Kind == QLatin1String("E") || e.Kind == QLatin1String("C")));
  // The asset commands: off, except the one the TOP's ATUALBEM names for an
  // asset item in on-line mode.
  const char* bens[] = {"Compra de Bens...", "Baixa de Bens...", "Retorno de Bens...",
                        "Devolução de Venda de Bens...", "Faturamento..."};
  for (const char* b : bens) habilita(b, false);
  if (e.OnLine && e.TemProduto && e.UsoProd == QLatin1String("I")) {
    const QString& a = e.AtualBem;
    if (visivel(bens[0]) && a == QLatin1String("C")) habilita(bens[0], true);
    if (visivel(bens[1]) && (a == QLatin1String("B") || a == QLatin1String("1"))) habilita(bens[1], true);
    if (visivel(bens[2]) && a == QLatin1String("D")) habilita(bens[2], true);
    if (a == QLatin1String("E")) habilita(bens[3], true);
    if (visivel(bens[4]) && a == QLatin1String("F")) habilita(bens[4], true);
  }
  r[QStringLiteral("Data Vigor")].Caption = QStringLiteral("Data Vigor: ") + e.DataVigor;
  habilita("Revenda (por Fórmula)...",
           e.OnLine && !e.MPPrecoItem && !e.MPPrecoPe && e.UsoEmpresa == QLatin1String("D"));
  habilita("Alterar...", e.PodeAlterarItem);
  habilita("Informações Adicionais do &Lote...", e.OnLine && e.LoteInfo && kindL);
  habilita("Data de Validade do Lote...", e.OnLine && e.LoteDtVal && kindL);
  habilita("Atender Lote por Data de Validade", e.OnLine && kindL);
  habilita("Marcar Item como Não Pendente", e.OnLine && e.PodeAlterar && e.Pendente == QLatin1String("S"));
  habilita("Pesquisar sem pedido de origem...", !e.ListaVazia);
  habilita("Incluir os Produtos do Carrinho de Compras", e.CarrinhoComItens);
  habilita("Informar Dimensões...", e.OnLine && e.TemDimensoes);
  habilita("Telefone e SIMCARD...", e.OnLine && e.AbaProdutos && !e.ListaVazia && e.Kind == QLatin1String("I"));
  habilita("Buscar MP de Terceiros pela Produção", e.OnLine && visivel("Buscar MP de Terceiros pela Produção") &&
                                                       !e.ListaVazia && e.BuscMpTerc != QLatin1String("N") && kindL);
  habilita("Separação por cód. barra p/ produto selecionado...", e.OnLine && e.TemProduto);
  habilita("Declaração de Importação e Adições...", e.DigInfImporta == QLatin1String("S"));
  r[QStringLiteral("Pesagem Item...")].Visivel = e.PesaItem == QLatin1String("S");
  r[QStringLiteral("Laudo Item...")].Visivel = e.LaudoItem == QLatin1String("S");
  habilita("Provisionar Entrega...", e.ProvisEntrega == QLatin1String("S"));
  habilita("Imprimir Ordem de Corte", e.TipMov == QLatin1Char('P') && e.UtilOrdCorteProduto == QLatin1String("S") &&
                                          e.UtilOrdCorteEmpresa == QLatin1String("S"));
  r[QStringLiteral("Imprimir laudo do produto/lote")].Visivel = true;
  habilita("Imprimir laudo do produto/lote", e.EmiteLaudoLote == QLatin1String("S") &&
                                                 e.ExigeLaudoParceiro == QLatin1String("S") &&
                                                 e.ImpLaudoLote == QLatin1String("S"));
  r[QStringLiteral("Importar laudo HVI com explosão de lote")].Visivel = true;
  habilita("Importar laudo HVI com explosão de lote", e.TopNaListaLaudos);
  r[QStringLiteral("Separação de Carga...")].Visivel = true;
  habilita("Separação de Carga...", Em(e.TipMov, "FPT"));
  r[QStringLiteral("Caixas Vinculadas...")].Visivel = Em(e.TipMov, "DPTV");
  r[QStringLiteral("Caixas para Devolução...")].Visivel = e.TipMov == QLatin1Char('D');
  return r;
}

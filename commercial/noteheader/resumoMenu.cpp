#include "commercial/noteheader/resumoMenu.h"

#include <QStringList>

#include "base/conversoes.h"

namespace {
namespace resumoMenu {

const TItemMenuResumo kItens[] = {
    {"-", "", "", false, false},
    {"Imprimir nota...", "", "", false, false},
    {"Imprimir boleto/duplicata...", "", "", false, false},
    {"Imprimir expedição...", "", "", false, false},
    {"Imprimir nota adicional...", "", "", false, false},
    {"Reimprimir Boleto (notas agrupadas)...", "", "", false, false},
    {"Enviar EMAIL", "", "", false, false},
    {"-", "", "", false, false},
    {"Gerar Transferência...", "", "", false, false},
    // Keyed by the caption the creation gives an order's header; a sale's
    // reads "Transformar Nota em Pedido".
    {"Transformar Pedido em Nota", "", "", false, false},
    {"Ligar a Nota com Pedidos", "", "", false, false},
    {"Desligar a Nota dos Pedidos", "", "", false, false},
    {"Exibir Notas/Pedidos Ligados...", "", "", false, false},
    {"Acompanhamento...", "", "", false, false},
    {"-", "", "", false, false},
    {"Compensar devolução...", "", "", false, false},
    {"Compensar financeiro...", "", "", false, false},
    {"Código de Barras para Compensação...", "", "", false, false},
    {"Cadastrar Parceiro (resumido)...", "F2", "", false, false},
    {"Liberar Limites...", "F10", "", false, false},
    {"-", "", "", true, false},
    {"Faturar &Direto (com emissão da nota)...", "", "", true, false},
    {"-", "", "", false, false},
    {"Cabeçalho", "F9", kSubmenuAtalhos, false, false},
    {"Totais", "F8", kSubmenuAtalhos, false, false},
    {"Financeiro", "F7", kSubmenuAtalhos, false, false},
    {"Produtos", "F6", kSubmenuAtalhos, false, false},
    {"mnuRateio", "F4", kSubmenuAtalhos, true, false},
    {"-", "", kSubmenuAtalhos, false, false},
    {"Incluir", "F11", kSubmenuAtalhos, false, false},
    {"Alterar", "F12", kSubmenuAtalhos, false, false},
    {"Outros Impostos...", "", "", false, false},
    {"Refazer o &Financeiro", "F3", "", false, false},
    {"Refazer a Quantidade de Volume...", "F5", "", false, false},
    {"Distribuir Juro/Desconto entre os Produtos", "", "", false, false},
    {"Distribuir Perc.Desc.até Desc.Máximo", "", "", true, false},
    {"Distribuir Perc.Desc.até Desc.Máximo (-PROMO)", "", "", true, false},
    {"Exibir Peso Bruto Total...", "", "", false, false},
    {"Análise de Rentabilidade...", "Ctrl+F10", "", false, false},
    {"Financeiro de Outros Fretes...", "", "", false, false},
    {"Bens...", "", "", true, true},
    {"Desconto Progressivo...", "Ctrl+D", "", false, false},
    {"Anexos...", "", "", false, false},
    {"Calcular &Frete / Valor por Fórmula", "", "", false, false},
    {"Calcular &Frete / Valor Manual", "", "", false, false},
    {"Cálculo de Frete com escolha de Transportadora...", "", "", false, false},
    {"Cotação de moedas...", "", kSubmenuOutros, false, false},
    {"Parâmetros...", "", kSubmenuOutros, false, false},
    {"Multiplicar...", "", kSubmenuOutros, false, false},
    {"Lançar Comissão Múltipla", "", kSubmenuOutros, true, false},
    {"Exibir Razão Social para o Parceiro", "", kSubmenuOutros, false, false},
    {"Recalcular Custos/Preços automaticamente?", "", kSubmenuOutros, true, false},
    {"Exportação de Nota com suas dependências..", "", kSubmenuOutros, false, false},
    {"Ver Saldo p/Desconto de Vendedor...", "", kSubmenuOutros, false, false},
    {"Receituário Agronômico...", "", kSubmenuOutros, false, false},
    {"Gerar EDI...", "", kSubmenuOutros, false, false},
    {"Importar XML de Nota Fiscal Eletrônica...", "", kSubmenuOutros, false, false},
    {"Ver PIS/COFINS/CSSL...", "", kSubmenuOutros, false, false},
    {"Ver configurações para cálculo de ICMS...", "", kSubmenuOutros, false, false},
    {"Tipos de Negociações...", "", "", false, false},
    {"Receituário (Óticas)...", "Ctrl+R", "", false, false},
    {"Laudo...", "", "", false, false},
    {"Gerar Transf.Aut.Entre Empresas", "", "", false, false},
    {"Gerar Transferências pela Compra...", "", "", true, false},
    {"Calcular Financiamento...", "Ctrl+T", "", false, false},
    {"Pesagem...", "", "", false, false},
    {"Pesagem TVL Pega...", "", "", true, false},
    {"Gerar XML da NF-e em arquivo para conferência", "", "", false, false},
    // F12 stays with "Alterar": this entry keeps no key.
    {"Exibir Aprovações/Reprovações deste Financeiro/Nota...", "", "", false, false},
    {"Exibir Saldo Metas...", "", "", false, false},
    {"Descontos: Promocional/Grande Carga/Progressivo...", "", "", false, false},
    {"Avaliação de Fornecedores Cabeçalho/Fornecedor...", "", "", false, false},
    {"Conferência e Desmembramento...", "Shift+F3", "", false, true},
    {"Ajuste De Entrada...", "", "", false, false},
};

}  // namespace resumoMenu
}  // namespace

const TItemMenuResumo* ItensMenuResumo(int& quantos) {
  quantos = static_cast<int>(std::size(resumoMenu::kItens));
  return resumoMenu::kItens;
}

bool CodigoEmListaResumo(const QString& lista, qint64 codigo) {
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 valor = parte.trimmed().toLongLong(&ok);
    if (ok && valor == codigo) return true;
  }
  return false;
}

QList<QPair<QString, int>> BoletosAgrupadosResumo(const QList<QPair<QString, int>>& titulos) {
  QList<QPair<QString, int>> boletos;
  QString anterior;
  bool primeiro = true;
  for (const auto& t : titulos) {
    if (!primeiro && t.first == anterior) continue;
    boletos << t;
    anterior = t.first;
    primeiro = false;
  }
  return boletos;
}

QMap<QString, TRegraEntradaResumo> RegrasMenuResumo(const TEstadoMenuResumo& e) {
  using conv::Em;
  QMap<QString, TRegraEntradaResumo> r;
  auto habilita = [&r](const char* caption, bool sim) { r[QString::fromUtf8(caption)].Habilitado = sim; };
  const QChar t = e.TipMov;
  const bool liberada = e.StatusNota == QLatin1String("L");
  auto vazioOuA = [](const QString& s) { return s.trimmed().isEmpty() || s == QLatin1String("A"); };
  // 1.
  habilita("Ver PIS/COFINS/CSSL...", !e.Inserindo);
  // 2.
  habilita("Gerar EDI...", e.TopCodRemEdi != 0 && liberada && vazioOuA(e.StatusNFe) && vazioOuA(e.StatusNFSe));
  // 3. The TOP lists are lists of whole codes: TOP 1 is not in "10,11".
  const bool pesa = e.TopPodePesagem == QLatin1String("P") || e.TopPodePesagem == QLatin1String("S");
  if (t == QLatin1Char('N'))
    habilita("Pesagem...", pesa && liberada && e.Pendente == QLatin1String("S") &&
                               CodigoEmListaResumo(e.TopsNfTransp, e.CodTipOper));
  else if (t == QLatin1Char('3'))
    habilita("Pesagem...", pesa && !liberada &&
                               (CodigoEmListaResumo(e.TopsNfsDevolArm, e.CodTipOper) ||
                                CodigoEmListaResumo(e.TopImpurezas, e.CodTipOper)));
  // 4.
  habilita("Faturar &Direto (com emissão da nota)...", liberada && e.Pendente == QLatin1String("S"));
  // 5.
  habilita("Financeiro", e.BotaoFinanceiroHabilitado);
  // 6.
  habilita("Distribuir Juro/Desconto entre os Produtos",
           e.DistJuro ? (e.VlrDescTot != 0 || e.VlrJuro != 0) : e.VlrDescTot != 0);
  // 7.
  bool imprime = e.Aberto && !e.Editando;
  if (imprime && e.SemItensParaImprimir)
    imprime = e.TopAberto && (e.TopComplemento == QLatin1String("S") || e.TopComplemento == QLatin1String("A"));
  habilita("Imprimir nota...", imprime);
  // 8.
  habilita("Imprimir boleto/duplicata...", imprime);
  habilita("Imprimir expedição...", imprime);
  // 9.
  habilita("Imprimir nota adicional...",
           imprime || (!e.Editando && e.TopImpNaoConf == QLatin1String("S") && t == QLatin1Char('P')));
  // 10.
  const bool abaItens = e.AbaItens == 1 || e.AbaItens == 2;
  r[QStringLiteral("Incluir")].Visivel = abaItens;
  r[QStringLiteral("Alterar")].Visivel = abaItens;
  if (abaItens) {
    r[QStringLiteral("Incluir")].Caption = QStringLiteral("Incluir ") + e.CaptionAba + QStringLiteral("...");
    r[QStringLiteral("Alterar")].Caption = QStringLiteral("Alterar ") + e.CaptionAba + QStringLiteral("...");
    habilita("Alterar", e.PodeAlterarItem);
  }
  // 11.
  if (e.DescPro) {
    habilita("Distribuir Perc.Desc.até Desc.Máximo", e.PercDesc != 0);
    habilita("Distribuir Perc.Desc.até Desc.Máximo (-PROMO)", e.PercDesc != 0);
  }
  // 12.
  if (e.VlrOutros != 0 && !liberada)
    habilita("Financeiro de Outros Fretes...", true);
  else
    habilita("Financeiro de Outros Fretes...",
             e.TipFrete == QLatin1String("N") && e.VlrFrete > 0 && e.CodParcTransp != 0);
  // 13.
  habilita("Tipos de Negociações...", Em(t, "PV"));
  // 14.
  habilita("Laudo...", e.LaudoVisivel && e.TopExigeLaudo == QLatin1String("S") && e.Aberto);
  // 15.
  if (e.TransfAutVisivel) habilita("Gerar Transf.Aut.Entre Empresas", liberada && e.TemItensTransfEmpresas);
  // 16.
  habilita("Multiplicar...", !liberada && e.CodProj != 0 && e.CodSite == 0 && e.TemItens);
  // 17.
  r[QStringLiteral("Gerar Transferências pela Compra...")].Visivel =
      t == QLatin1Char('C') && liberada && CodigoEmListaResumo(e.TopCompraTransf, e.CodTipOper) && e.UtilizaLocal &&
      !e.TemTransferenciaOrigem;
  // 18.
  if (!e.ImpNfCentral && Em(t, "134CDENTV")) habilita("Imprimir nota...", false);
  // 19.
  const bool agrupado = e.AgrupBol == QLatin1String("A");
  r[QStringLiteral("Reimprimir Boleto (notas agrupadas)...")].Visivel = agrupado;
  r[QStringLiteral("Imprimir boleto/duplicata...")].Visivel = !agrupado;
  // 20.
  habilita("Enviar EMAIL", liberada);
  // 21.
  habilita("Ver configurações para cálculo de ICMS...", e.NuNota != 0);
  // The note's follow-up: a stored note.
  habilita("Acompanhamento...", e.NuNota != 0);
  // 22.
  habilita("Ajuste De Entrada...", liberada && e.NumNota != 0 && Em(t, "CO"));
  return r;
}

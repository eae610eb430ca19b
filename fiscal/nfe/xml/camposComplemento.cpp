// The columns and labels of the item complement's layout entries.
#include "fiscal/nfe/xml/camposComplemento.h"

namespace {
namespace camposComplemento {

using complemento::TCampoComplemento;

// Translates the labels of layout entries into database column names. Two constant tables pair
// columns with labels, one for the item and one for the product, and CamposItem and CamposProduto
// hand them out as lists. NomeCampo takes the table's suffix off an entry, then searches the fixed
// fields of that table and after them the additional columns. ListaLeiaute tells whether a
// configured list uses such entries at all, and PecasCompostas names the pieces that are not
// single columns. Labels are compared character by character, accents and points included, so a
// changed label stops the configured entries that use the former one from resolving.
const TCampoComplemento kCamposItem[] = {
    {"PENDENTE", "Pendente"}, {"CODPROD", "Cód.Produto"}, {"CODVOL", "Unidade"}, {"QTDNEG", "Qtd.Neg."},
    {"VLRUNIT", "Valor Unitário"}, {"VLRTOT", "QTD x VLR"}, {"VLRDESC", "Desconto"}, {"PERCDESC", "% Desc."},
    {"CODLOCALORIG", "Cód.Local"}, {"CONTROLE", "Controle"}, {"BASEIPI", "Base do IPI"}, {"VLRIPI", "Valor do IPI"},
    {"BASEICMS", "Base do ICMS"}, {"VLRICMS", "Valor do ICMS"}, {"BASESUBSTIT", "Base de Substituição"},
    {"VLRSUBST", "Valor de Substituição"}, {"OBSERVACAO", "Observação"}, {"QTDENTREGUE", "Qtd.Entregue"},
    {"CODVEND", "Cód.Vendedor"}, {"CODEXEC", "Cód.Executante"}, {"CODCFO", "CFOP"}, {"VLRREPRED", "Desc.Red.Base"},
    {"VLRDESCBONIF", "Bonificação"}, {"ATUALESTOQUE", "Atualiza Estoque"}, {"RESERVA", "Reserva"},
    {"CODEMP", "Cód.Empresa"}, {"QTDCONFERIDA", "Qtd.Conferida"}, {"VLRCUS", "Preço/Custo"},
    {"NUNOTA", "Nro.Único Nota"}, {"SEQUENCIA", "Sequência"}, {"USOPROD", "Usado Como"},
    {"CODOBSPADRAO", "Cód.Obs.Padrão"}, {"ALIQICMS", "Alíq.ICMS"}, {"ALIQIPI", "Alíq.IPI"}, {"M3", "Metro Cúbico"},
    {"PERCDESCBONIF", "% Desc.Bonif."}, {"ALIQICMSRED", "Alíq.ICMS Red"}, {"CUSTO", "Custo"},
    {"CODUSU", "Cód.Usuário"}, {"SOLCOMPRA", "Solicitação de Compras"}, {"TERCEIROS", "Terceiros"},
    {"ATUALESTTERC", "Estoque Terc."}, {"ENDIMAGEM", "Imagem da Peça"}, {"ALTURA", "Altura"}, {"LARGURA", "Largura"},
    {"ESPESSURA", "Espessura"}, {"CODPROC", "Cód.Processo"}, {"QTDPECA", "Qtd.Peças"}, {"PRECOBASE", "Preço Base"},
    {"VLRRETENCAO", "Vlr.Retenção"}, {"VLRACRESCDESC", "Acréscimo/Desconto"}, {"CSTIPI", "C.S.T. IPI"},
    {"PERCCOM", "% Com.Vendedor"}, {"VLRCOM", "Vlr.Com.Vendedor"}, {"PERCCOMGER", "% Com.Gerente"},
    {"VLRCOMGER", "Vlr.Com.Gerente"}, {"ALTPRECO", "Altera Preço Igual"}, {"QTDFIXADA", "Qtd.Fixada"},
    {"QTDWMS", "Qtd.Enviada WMS"}, {"BASICMMOD", "Mod.Base ICMS"}, {"BASICMSTMOD", "Mod.Base ICMS ST"},
    {"QTDFAT", "Qtd.Combustível"}, {"BASESTUFDEST", "Base ST UF Dest."}, {"VLRICMSUFDEST", "Valor ICMS UF Dest."},
    {"BASESTANT", "Base ST Operação Anterior"}, {"GRUPOTRANSG", "Grupo Transg."}, {"CODPROMO", "Cód.Promoção"},
    {"VLRPROMO", "Vlr.Promoção"}, {"PRECOBASEQTD", "Preço Base Flex Qtd"}, {"PRODUTONFE", "Cód.Produto para NF-e"},
    {"GTINNFE", "EAN/GTIN do Produto para NF-e"}, {"GTINTRIBNFE", "EAN/GTIN TRIB. do Prod. p/ NF-e"},
    {"NUMPEDIDO2", "Número do Pedido"}, {"SEQPEDIDO2", "Sequência do item no pedido"},
};
// A column may stand in both tables: ENDIMAGEM is "Imagem da Peça" for the item and "Endereço
// Imagem" for the product, while CODPROD has the same label in both. The suffix of the entry
// decides which table is searched. Within a table each label should stay unique, because NomeCampo
// keeps the last match. NomeCampo reads labels as UTF-8 and column names as Latin-1, so column
// names should keep to plain ASCII.
const TCampoComplemento kCamposProduto[] = {
    {"CODPROD", "Cód.Produto"}, {"DESCRPROD", "Descrição"}, {"COMPLDESC", "Complemento"}, {"CODVOL", "Unidade"},
    {"CODVOLCOMPRA", "Unid.Compra"}, {"REFFORN", "Referência Fornecedor"}, {"REFERENCIA", "Referência"},
    {"LOCALIZACAO", "Localização"}, {"MARCA", "Marca"}, {"SELECIONADO", "Seleção"}, {"CODIPI", "IPI"},
    {"CODFORMPREC", "Cód.Fórmula de precificação"}, {"MARGLUCRO", "Margem de lucro"},
    {"COMGER", "Comissão de gerente"}, {"COMVEND", "Comissão de vendedor"}, {"DESCMAX", "Desconto máximo"},
    {"PESOBRUTO", "Peso bruto"}, {"PESOLIQ", "Peso líquido"}, {"MEDAUX", "Medida auxiliar"},
    {"PRAZOVAL", "Prazo validade"}, {"AGRUPMIN", "Agrupamento mínimo"}, {"QTDEMB", "Qtd.de embalagens"},
    {"ORIGPROD", "Origem do produto"}, {"TIPSUBST", "Tipo de substituição"},
    {"TIPCONTEST", "Tipo de controle de estoque"}, {"CODTAB", "Tabela c/base p/S.T."},
    {"CODCTACTB", "Conta contábil"}, {"ESTMAX", "Estoque Máximo"}, {"ESTMIN", "Estoque Mínimo"}, {"IMAGEM", "Imagem"},
    {"DECQTD", "Dec.p/Qtd."}, {"DECVLR", "Dec.p/Valor"}, {"PERCIRF", "%IRF"}, {"PERCINSS", "%INSS"},
    {"REDBASEINSS", "% Red.Base INSS"}, {"TITCONTEST", "Tít.Cont.Adic.Estoq."},
    {"CODICMSVENDILO", "Alíquota ICMS do Vendilo"}, {"ENDIMAGEM", "Endereço Imagem"},
    {"CODPARCFORN", "Cód.Parc.Forn.Preferencial"}, {"CODPRODROI", "Nro.Item (Portaria 384/01)"},
    {"GRUPODESCPROD", "Grupo Desconto"}, {"CODNAT", "Cód.Natureza"}, {"CODCENCUS", "Cód.Centro Resultado"},
    {"CODPROJ", "Cód.Projeto"}, {"M3", "Metro Cúbico"}, {"CODCTACTB2", "Conta contábil 2"},
    {"CODCTACTB4", "Conta contábil 4"}, {"CODCTACTB3", "Conta contábil 3"},
    {"APRESDETALHE", "Apresenta tela de detalhes"}, {"TIPLANCNOTA", "Tip.Lanc.Nota"},
    {"CARACTERISTICAS", "Características"}, {"CODMOEDA", "Moeda p/preço"}, {"CODUSU", "Cód.Usuário"},
    {"PERCAUMENTCUSTO", "% Aviso Var. Custo"}, {"IMPLAUDOLOTE", "Imp.Laudo por Lote"},
    {"PERCQUEBRATEC", "% Quebra Técnica"}, {"CODFILTRO", "Cód.Filtro"}, {"CODGENERO", "Cód.Gênero"},
    {"CODLST", "Tipo de Serviço"}, {"PADRAO", "Produto Padrão"}, {"REMETER", "Remeter"},
    {"ARREDPRECO", "Múltiplo p/Preço"}, {"COMPONOBRIG", "Valid.Componentes"}, {"UNIDADE", "Unid. de Medida"},
    {"ALTURA", "Altura"}, {"ESPESSURA", "Espessura"}, {"LARGURA", "Largura"}, {"REGRAWMS", "Regra de Armazenamento"},
    {"HOMEPAGE", "Home Page"}, {"GRUPOICMS", "Grupo ICMS"}, {"GRUPOPIS", "Grupo PIS"},
    {"GRUPOCOFINS", "Grupo COFINS"}, {"GRUPOCSSL", "Grupo CSSL"}, {"RENDIMENTO", "Rendimento"},
    {"OBSETIQUETA", "Obs Etiqueta"}, {"CODANP", "Cód.ANP"}, {"CODAUTCODIF", "Autorização CODIF"},
    {"CODPAIS", "Cód.País de Origem"}, {"CODPRODAGRUPAPT", "Produto/Serviço p/agrupar apontamento"},
    {"CODPRODAGRUPAPTENC", "Produto/Serviço p/agrupar apontamento de Encarregado"},
    {"CLASSEAGT", "Classe do Agrotóxico"}, {"GRUPOQUIMICO", "Grupo Químico"}, {"CLASSETOX", "Classe Tóxica"},
    {"PRINCATIVO", "Princípio Ativo"}, {"FORMULACAO", "Formulação"}, {"CONCENTRACAO", "Concentração"},
    {"MODOAPLIC", "Modo de Aplicação"}, {"EPOCAAPLIC", "Época de Aplicação"}, {"MANEJOINT", "Manejo Integrado"},
    {"DOSAGEM", "Dosagem"}, {"VOLDOSAGEM", "Unidade Dosagem"}, {"DOSAGEMPOR", "Dosagem por Ha"},
    {"CULTURA", "Nome da Cultura"}, {"CIENTIFICO", "Nome Científico"}, {"NCM", "Cód.NCM"},
    {"GERAPLAPROD", "Gerar Planejamento Produção"}, {"APLICACAO", "Aplicação"}, {"INTERVALO", "Intervalo (Dias)"},
    {"CARENCIA", "Carência (Dias)"}, {"RENDIMENTOHA", "Rendimento por Ha"}, {"CODVOLPLAN", "Unid.Planejamento"},
    {"DESCMAXFLEX", "% Desconto máximo Flex"}, {"ACRESCMAX", "% Acréscimo máximo Flex"}, {"IMPRIMIR", "Imprimir"},
    {"CONFIRMAIMP", "Solicita Confirmação da Impressão"}, {"NUMITEMREA", "Nro.Item REA/ICMS"},
    {"APURAPRODEPE", "Cód.Apur.Inc. PRODEPE/FUNCRESCE"}, {"INDESPPRODEPE", "Indicador Esp.Inc. PRODEPE/FUNCRESCE"},
    {"QTDNFLAUDOSINT", "Qtd.Notas entre laudos internos"},
};

}  // namespace camposComplemento
}  // namespace

namespace complemento {

// Builds a new list on each call. Its elements hold pointers to string literals, which live as
// long as the program, so the list may be copied and kept freely.
QList<TCampoComplemento> CamposItem() {
  return QList<TCampoComplemento>(std::begin(camposComplemento::kCamposItem), std::end(camposComplemento::kCamposItem));
}
// Same as CamposItem, for the product table; the order of the rows is kept, and it matters to the
// last-match rule of NomeCampo.
QList<TCampoComplemento> CamposProduto() {
  return QList<TCampoComplemento>(std::begin(camposComplemento::kCamposProduto),
                                  std::end(camposComplemento::kCamposProduto));
}

QStringList PecasCompostas() {
  // These names must equal, accents included, those that TEscritorXMLNFe::ComplementoItemLayout
  // compares after taking off "_VARS". A name added only here would be accepted in a list but
  // would write no text.
  return {QStringLiteral("Safra"), QString::fromUtf8("Número do Pedido"), QStringLiteral("Nro. Pedido Venda"),
          QStringLiteral("Nro. Pedido Compra"), QString::fromUtf8("Série"), QStringLiteral("TOP_LAYOUTNF"),
          QString::fromUtf8("Composição Têxtil"), QString::fromUtf8("Simbologia Têxtil"), QStringLiteral("LoteInfo")};
}

// The two lists of additional columns are separate because only the one of the entry's own table
// is searched; a caller that handles one table can pass an empty list for the other.
QString NomeCampo(const QString& entrada, const QStringList& adicionaisItem, const QStringList& adicionaisProduto) {
  const bool item = entrada.endsWith(QLatin1String("_TGFITE"));
  // Entries of composed pieces, which end in "_VARS", also leave here with an empty name.
  if (!item && !entrada.endsWith(QLatin1String("_TGFPRO"))) return QString();
  // Both suffixes have 7 characters, so one cut serves both: "Marca_TGFPRO" has 12 characters, its
  // first 5 are "Marca", and the loop below finds MARCA. A suffix of another length would need its
  // own cut.
  const QString rotulo = entrada.left(entrada.size() - 7);
  QString nome;
  // The loop does not stop at a match, so a later row with the same label replaces an earlier one.
  for (const TCampoComplemento& c : item ? CamposItem() : CamposProduto())
    if (rotulo == QString::fromUtf8(c.Rotulo)) nome = QString::fromLatin1(c.Coluna);
  // Runs after the fixed fields, so an additional column whose name equals a fixed label wins.
  // "AD_COR_TGFITE" gives "AD_COR" when that column is in the item's list.
  for (const QString& a : item ? adicionaisItem : adicionaisProduto)
    if (rotulo == a) nome = a;
  // Still empty when no label matched. The complement's methods treat an empty name as nothing to
  // read or write, so an unknown label drops its entry without an error.
  return nome;
}

// One matching entry puts the whole list in layout mode, where a plain name such as "Marca" writes
// nothing. The mark is looked for anywhere in the entry, while NomeCampo wants it at the end.
bool ListaLeiaute(const QStringList& lista) {
  for (const QString& e : lista)
    if (e.contains(QLatin1String("_TGFITE")) || e.contains(QLatin1String("_TGFPRO")) ||
        e.contains(QLatin1String("_VARS")))
      return true;
  // An empty list also ends here and counts as a plain one, so the columns set in the
  // configuration are still written.
  return false;
}

}  // namespace complemento

#include "platform/db/TitulosColunas.h"

#include <QHash>

namespace {
namespace titulosColunas {

const QHash<QString, QString>& MapaDeTitulos() {
  static const QHash<QString, QString> t{
      {"CODEMP", "Empresa"},
      {"NOMEFANTASIA", "Nome Fantasia"},
      {"RAZAOSOCIAL", "Razão Social"},
      {"CODPARC", "Cód. Parceiro"},
      {"NOMEPARC", "Nome do Parceiro"},
      {"CGC_CPF", "CNPJ/CPF"},
      {"CLIENTE", "Cliente"},
      {"FORNECEDOR", "Fornecedor"},
      {"LIMCRED", "Limite de Crédito"},
      {"CODTIPOPER", "Cód. Tipo de Operação"},
      {"DESCROPER", "Tipo de Operação"},
      {"DHALTER", "Data de Alteração"},
      {"TIPMOV", "Tipo de Movimento"},
      {"CODTIPVENDA", "Cód. Tipo de Negociação"},
      {"DESCRTIPVENDA", "Tipo de Negociação"},
      {"CODNAT", "Cód. Natureza"},
      {"DESCRNAT", "Natureza"},
      {"CODCENCUS", "Cód. Centro de Resultado"},
      {"DESCRCENCUS", "Centro de Resultado"},
      {"CODPROD", "Cód. Produto"},
      {"DESCRPROD", "Descrição do Produto"},
      {"REFERENCIA", "Referência"},
      {"CODVOL", "Unidade"},
      {"DESCRVOL", "Descrição da Unidade"},
      {"CODGRUPOPROD", "Cód. Grupo de Produtos"},
      {"DESCRGRUPOPROD", "Grupo de Produtos"},
      {"TIPLANCNOTA", "Lançamento na Nota"},
      {"CODVEND", "Cód. Vendedor"},
      {"APELIDO", "Apelido"},
      {"CODUSU", "Cód. Usuário"},
      {"NOMEUSU", "Usuário"},
      {"CODCID", "Cód. Cidade"},
      {"NOMECID", "Cidade"},
      {"CODUF", "Cód. UF"},
      {"UF", "UF"},
      {"CODBAI", "Cód. Bairro"},
      {"NOMEBAI", "Bairro"},
      {"CODEND", "Cód. Endereço"},
      {"NOMEEND", "Endereço"},
      {"CODREG", "Cód. Região"},
      {"NOMEREG", "Região"},
      {"CODBCO", "Cód. Banco"},
      {"NOMEBCO", "Banco"},
      {"CODCTABCOINT", "Cód. Conta Bancária"},
      {"CODTIPTIT", "Cód. Tipo de Título"},
      {"DESCRTIPTIT", "Tipo de Título"},
      {"CODHIST", "Cód. Histórico"},
      {"CODMODNF", "Cód. Modelo de Nota"},
      {"CODLOCAL", "Cód. Local"},
      {"DESCRLOCAL", "Local"},
      {"CODPROJ", "Cód. Projeto"},
      {"IDENTIFICACAO", "Identificação"},
      {"CODMOEDA", "Cód. Moeda"},
      {"NOMEMOEDA", "Moeda"},
      {"CODCFO", "CFOP"},
      {"DESCRCFO", "Descrição do CFOP"},
      {"NUNOTA", "Nro. Único"},
      {"NUMNOTA", "Nro. Nota"},
      {"SERIENOTA", "Série"},
      {"NUFIN", "Nro. Único Financeiro"},
      {"DTNEG", "Dt. Negociação"},
      {"DTMOV", "Dt. Movimento"},
      {"DTVENC", "Dt. Vencimento"},
      {"VLRNOTA", "Valor da Nota"},
      {"VLRDESDOB", "Valor do Desdobramento"},
      {"STATUSNOTA", "Situação"},
      {"DESCRICAO", "Descrição"},
      {"ATIVO", "Ativo"},
      {"ARQUIVO", "Arquivo"},
      {"ULTCOD", "Último Código"},
      {"CAMINHO", "Caminho"},
  };
  return t;
}

const QHash<QString, QString>& Tabelas() {
  static const QHash<QString, QString> t{
      {"TGFPAR", "Parceiros"},
      {"TGFPRO", "Produtos"},
      {"TGFFIN", "Financeiro (títulos)"},
      {"TGFTOP", "Tipos de Operação"},
      {"TGFTPV", "Tipos de Negociação"},
      {"TGFPPG", "Parcelas dos Tipos de Negociação"},
      {"TGFNAT", "Naturezas"},
      {"TSICUS", "Centros de Resultado"},
      {"TGFVOL", "Unidades"},
      {"TGFGRU", "Grupos de Produtos"},
      {"TGFTIT", "Tipos de Título"},
      {"TSIBCO", "Bancos"},
      {"TSICTA", "Contas Bancárias"},
      {"TGFHBC", "Históricos Bancários"},
      {"TGFMON", "Modelos de Nota"},
      {"TGFNUM", "Numeração de Notas"},
      {"TGFVEN", "Vendedores"},
      {"TSIEMP", "Empresas"},
      {"TSIUSU", "Usuários"},
      {"TSICID", "Cidades"},
      {"TSIBAI", "Bairros"},
      {"TSIEND", "Endereços"},
      {"TGFCAB", "Notas (cabeçalho)"},
      {"TGFITE", "Itens das Notas"},
      {"TGFEST", "Estoque"},
      {"TGFLOC", "Locais"},
  };
  return t;
}

}  // namespace titulosColunas
}  // namespace

namespace db {

QString TituloColuna(const QString& coluna) { return titulosColunas::MapaDeTitulos().value(coluna.trimmed().toUpper()); }

QString TituloTabela(const QString& tabela) { return titulosColunas::Tabelas().value(tabela.trimmed().toUpper()); }

}  // namespace db

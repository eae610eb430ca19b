#pragma once
// The reads the contracts window makes beyond its own grids: the search
// lists behind its codes, the names and descriptions it shows, the checks of
// the closing plan's rows and the next site number; and the removal of a
// product's prices and occurrences with the product. No widget.
#include <QString>
#include <optional>

namespace db {
class Connection;
}

namespace contratos {

// A search list: the column the choice gives and the list's query (its
// parameters :CODPARC and :TOPLOCAC bound by the caller where present).
struct TListaPesquisa {
  QString Chave;
  QString Sql;
};
// The lists of the contract record's codes (CODEMP, CODPARC, CODCONTATO,
// CODIMPLANT, CODCENCUS, CODTIPVENDA, CODCRITERIO, NUMCONTRATOORIGEM,
// NUNOTAPEDLOC, CODMONTOVRELA); none for another field.
std::optional<TListaPesquisa> ListaPesquisaContrato(const QString& campo);
// The lists of the closing plan (CODPROD, CODFORN, CODPARC, CODPROJ,
// CODSERV) and of the commissions (CODPROD, CODPARC: every partner but 0).
std::optional<TListaPesquisa> ListaPesquisaPlano(const QString& campo);
std::optional<TListaPesquisa> ListaPesquisaComissao(const QString& campo);

// A partner's name (RAZAOSOCIAL with `razao`, else NOMEPARC) and a
// product's description and complement, trimmed; empty when missing.
QString NomeParceiro(db::Connection& c, qint64 codParc, bool razao = false);
struct TDescricaoProduto {
  QString Descricao, Complemento;
};
TDescricaoProduto DescricaoProduto(db::Connection& c, qint64 codProd);
// The product's use (USOPROD, trimmed).
QString UsoProduto(db::Connection& c, qint64 codProd);

// The sites (TCSCPA) entered for a group of the closing plan, and the next
// site number of the contract.
qint64 SitesDoGrupo(db::Connection& c, qint64 contrato, qint64 grupo);
qint64 ProximoSite(db::Connection& c, qint64 contrato);
// Whether the contract has no product or service yet.
bool ContratoSemProdutos(db::Connection& c, qint64 contrato);

// A product leaves the contract with its price history and occurrences:
// those two are removed here, the product's row by its list.
void ApagaHistoricoProduto(db::Connection& c, qint64 contrato, qint64 produto);

}  // namespace contratos

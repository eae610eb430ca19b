#pragma once
// The commercial discount rules of sales (TGFDES): the discount a rule grants
// to a partner, product and seller at a company and location, its quantity
// steps (TGFDPQ), the bonus percentage and the check of a bonus note against
// its origin orders, the promotions by company and location (TGFPROM and
// TGFPROI) and the version in force of a price table.
//
// One rule search serves every question. A rule matches by validity, company,
// location, product (or the product's discount group) and parties (partner or
// partner group, seller or seller group, or nobody named); the matches come
// most recent first and, for the same start, the more specific first, so the
// first row is the rule of the search. The search stays open between calls
// and runs again only when its parameters change.
#include <QObject>
#include <QString>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Query;
}

class TdmDesconto : public QObject {
  Q_OBJECT
 public:
  // The text of a group column that names no group.
  static const QString kSemGrupo;

  explicit TdmDesconto(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmDesconto() override;

  // True when TGFDES has rows. The count is read once per module; a failing
  // read raises and is tried again on the next call.
  bool ExisteDesconto();

  // Opens the rule search of a sale: at any location ("A", location 0) when
  // semLocal is set, else at the given location ("V"). Kept open when its
  // parameters did not change.
  void AbreRegras(int codParc, int codProd, int codVend, bool semLocal, int codLocal, int codEmp, TDateTime data);

  // The largest discount in percent of the matching rules (a VLRDESC counts
  // as its share of the unit price), 0 when none applies or when the
  // partner's price table is not the rule's. With semLocal the location
  // becomes the best rule's; a rule location without stock gives 0.
  double PercentualDesconto(int codParc, int codProd, int codVend, bool semLocal, int& codLocal, double vlrUnit,
                            int codEmp, TDateTime data);

  // NUPROMOCAO of the rule of the search (0 without one); with semLocal the
  // location becomes the rule's.
  int PromocaoAplicavel(int codParc, int codProd, int codVend, bool semLocal, int& codLocal, int codEmp,
                        TDateTime data);

  // True when the quantity steps of the promotion number apply to a sale of
  // the quantity under the negotiation type version and price table (-1 any
  // table); percDesc is the step's percentage (0 without steps).
  bool DescontoPorQuantidade(int nuPromocao, int codTipVenda, TDateTime dhTipVenda, int codTab, double quantidade,
                             bool semLocal, double& percDesc, int& codLocal);

  // The discount of the price query: the percentage, the discount value and
  // the fixed price of the rule ("F" search when somenteLocalZero, else
  // "C"), or with maiorRegra only the largest percentage of all rules.
  void DescontoConsultaPreco(int codParc, int codProd, bool somenteLocalZero, bool maiorRegra, double vlrUnit,
                             int codEmp, TDateTime data, double& percDesc, double& vlrDesc, double& vlrVenda);

  // PERCDESCBONIF of the partner's rule for the product at the date, to 2
  // places; 0 without a rule.
  double PercentualBonificacao(int codParc, int codProd, TDateTime data);

  // True when the bonus note's value is within what its origin orders allow.
  bool ValidaBonificacao(qint64 nuNota);

  // The stock of the product available at the company and location.
  double EstoqueDisponivel(int codEmp, int codProd, int codLocal);

  // NUTAB of today's version of the price table when the table is active, 0
  // otherwise.
  int NuTabAtual(int codTab);
  // CODTABORIG of the price table.
  int TabelaOrigem(int codTab);

  // True when a promotion by company and location gives the product a
  // promotional price; codPromo, precoPromocao and tipoNegociacaoDaPromocao
  // tell which, at what price and whether the negotiation type is one of it.
  bool PromocaoEmpresaLocal(const QString& tipMov, int codProd, TDateTime data, int codEmp, int codLocal,
                            int codTipVenda, double preco, int& codPromo, double& precoPromocao,
                            bool& tipoNegociacaoDaPromocao);

  // Raises when changing the negotiation type of a sale would enter or leave
  // a promotion by company.
  void ValidaTrocaTipoNegociacao(const QString& tipMov, int codEmp, TDateTime data, int tipNegAnterior,
                                 int tipNegNovo);

  db::Query* queRegras = nullptr;
  db::Query* queExisteDesconto = nullptr;
  db::Query* quePromocaoEmpresa = nullptr;
  db::Query* quePromocoesTipoNeg = nullptr;
  db::Query* queTabAtual = nullptr;

 private:
  // The parameters the open rule search was run with.
  struct Busca {
    TDateTime Data = 0;
    QString Finalidade;
    int CodEmp = 0, CodLocal = 0, CodProd = 0, CodParc = 0, CodVend = 0;
    QString GrupoProd, GrupoParc, GrupoVend;
    bool operator==(const Busca& o) const;
  };
  // Runs the rule search unless it is open with the same parameters.
  void AbreBusca(const Busca& b);
  // The parameters of a search, with the parties' discount groups.
  Busca Parametros(const QString& finalidade, int codParc, int codProd, int codVend, int codLocal, int codEmp,
                   TDateTime data);
  // Partner's discount group and price table, read when the partner changes.
  void AbreParceiro(int codParc);
  // Seller's discount group, read when the seller changes.
  void AbreVendedor(int codVend);
  // The value a rule row gives: VLRDESC as a share of the unit price when
  // both are set, else PERCENTUAL.
  double ValorRegra(double vlrUnit, bool arredonda) const;
  // Moves the rule search to its row of the given index (0 the first).
  void PosicionaRegra(int indice);

  TDmTSI& dm_;
  bool temBusca_ = false;
  Busca busca_;
  bool existeLido_ = false, existe_ = false;
  int parcLido_ = -1, vendLido_ = -1;
  QString grupoParc_, grupoVend_;
  int codTabParc_ = 0;
  int tabLida_ = -1;
  TDateTime diaTabLida_ = 0;
};

// The shared instance (nullptr until CriarDmDesconto, and again after it
// was destroyed).
extern TdmDesconto* dmDesconto;
TdmDesconto& CriarDmDesconto();

#pragma once
// The cost, price and discount formula evaluator: a module (no window) that
// owns one expression evaluator with its variable environment and the named
// data sources that stored formulas read (queCab, queItens, queProd, ...).
// It turns a purchase note into note indices and unit costs, evaluates the
// company's price formulas (TGFFOR), writes cost rows (TGFCUS) for a product
// and its family and sale prices into price-table versions (TGFTAB/TGFEXC);
// the same evaluator answers the maximum-discount (TGFFDM), supplier, answer,
// item and note formulas. Every user creates its own instance and frees it.
//
// Formulas are trimmed and upper-cased before evaluation; the prefixes
// "QUETGFITE.", "QUETGFCAB." and "QUETGFPRO." name the item, header and
// product sources; "&", line breaks and backslashes are removed. A formula
// that fails raises "Erro na fórmula: " followed by the evaluator's message.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db
namespace expr {
class Avaliador;
class Ambiente;
}  // namespace expr

class TfrmAvaliador : public QObject {
  Q_OBJECT
 public:
  explicit TfrmAvaliador(TDmTSI& dm, QObject* dono = nullptr);
  ~TfrmAvaliador() override;

  // ---- Cost and price formulas -------------------------------------------

  // Clears the environment and declares the cost variables with their
  // defaults (IndTot 1, IndICMS 1, CasasDecimais = CUSTODEC, the rest 0).
  void IniciaVariaveis();
  // Sets a declared variable (an integer, a float or a text); an undeclared
  // name is ignored.
  void AtribuiVariavel(const QString& nome, const QVariant& valor);
  // From now on every header load closes the header, formula, product,
  // group, company and item sources.
  void DesativaCache();
  // Note indices and note variables from a TGFCAB row (NUNOTA, VLRNOTA,
  // VLRSEG, VLRDESTAQUE, VLRJURO, VLRDESCTOT, VLRDESCSERV, TIPIPIEMB, IPIEMB,
  // VLREMB, VLRICMSEMB, ISSRETIDO, VLRISS, TIPFRETE, VLRFRETE, ICMSFRETE,
  // VLRIPI, CODPARC, VLRSUBST, VLRICMS, VLRICMSSEG, CODTIPOPER, DHTIPOPER,
  // CODEMP); acumula: existing cost rows of the same key are averaged with
  // the new entry.
  void CarregaCabecalho(db::DataSet& cabecalho, bool acumula);
  // Unit costs of a TGFITE row (CODPROD, NUNOTA, SEQUENCIA, QTDNEG, VLRUNIT,
  // VLRTOT, VLRIPI, VLRSUBST, VLRDESC, VLRICMS, ALIQICMS, CODCFO, ALTPRECO)
  // at a cost location, date, control and company; evaluates the product's
  // cost formulas and, when writing is on, writes the cost rows of the
  // product and its family. custoComICMS receives CusComICM.
  void CalculaCustoItem(db::DataSet& item, int codLocal, double& custoComICMS, TDateTime dataCusto,
                        const QString& controle, int codEmp);
  // CalculaCustoItem with writing off for the call: the five costs only.
  void SimulaCustoItem(db::DataSet& item, int codLocal, double& cusGer, double& cusRep, double& cusVar,
                       double& cusSemICM, double& cusComICM, TDateTime dataCusto, const QString& controle,
                       int codEmp);
  // One formula over the sources as they stand; an empty text gives 0.
  double AvaliaFormula(const QString& formula);
  // CusMed, CusMedComICM and CusMedSemICM from the latest cost row dated
  // before the day after the date (keys of the last item cost).
  void CarregaCustoMedio(TDateTime data);
  // The price table prices are written into (0 at creation).
  void DefineTabelaPreco(int codTab);
  // FORPRECOTAB of a TGFFOR row.
  QString FormulaPrecoTabela(int codFormPrec);
  // Writes a sale price into the version of the current table valid from
  // dtVigor; modo is the item's ALTPRECO ("N", "M", "B" or empty). True when
  // written.
  bool GravaPrecoVenda(int codProd, int codLocal, const QString& modo, TDateTime dtAlter, TDateTime dtVigor,
                       const QString& controle, double preco);
  // The same price for the other products of the product's family.
  void GravaPrecoFamilia(int codProd, int codLocal, TDateTime dtAlter, TDateTime dtVigor, const QString& controle,
                         double preco);

  // Writes one cost row (used by the item cost and the family rows).
  void GravaCusto(int codEmp, int codProd, const QString& automatico, const QString& altPreco, double totalSemICMS,
                  double totalComICMS, bool verificaVariacao, const QString& controle, TDateTime data, double qtdNeg,
                  double cusRep, double cusVariavel, double cusGer, double entradaComICMS, double entradaSemICMS,
                  int codLocal);
  void GravaCustoFamilia(int codEmp, int codProd, const QString& controle, TDateTime data, double cusRep,
                         double cusVariavel, double cusGer, double entradaComICMS, double entradaSemICMS,
                         int codLocal);

  // ---- Discount, supplier, answer, item and note formulas ----------------

  // Sum of the negotiation type's note formula over the note's items.
  void CalculaDescontoMaximo(int nuNota, double& total);
  // The item formula for the current row of an open item dataset (NUNOTA,
  // CODPROD, CODPROMO, CODLOCALORIG, CONTROLE, VLRCUS, VLRTOT, VLRIPI,
  // VLRSUBST, VLRDESC); 0 for an item with a promotion code.
  void CalculaDescontoMaximoItem(db::DataSet& itens, double& valor);
  double AvaliaFormulaFornecedor(int codParc, int nuNota, const QString& formula, int codProd);
  double AvaliaFormulaResposta(int codPerg, const QString& formula, int numCotacao, int codProd, int codParc,
                               int nuNota);
  double AvaliaFormulaItem(int nuNota, int sequencia, const QString& formula);
  double AvaliaFormulaNota(int nuNota, const QString& formula);

  // A partner's price formula (TGFPAEM.FORMULA) over one item's fields
  // (named bare or as DSETSINGLE.FIELD; "QUEITENS." is read as
  // "DSETSINGLE.") and the given variables (numbers, or texts for the flags
  // of the ICMS rate row). Only arithmetic, comparison and
  // rounding functions are reachable: no query, file or command. An empty
  // formula gives 0; a failure raises "Erro na fórmula: " and the
  // evaluator's message; a text result is read as a number.
  static double AvaliaFormulaParceiro(const QString& formula, db::DataSet& item,
                                      const QList<QPair<QString, QVariant>>& variaveis);

  // ---- Read-only state for callers and tests -----------------------------

  // The value of a variable of the environment (an invalid QVariant when it
  // is not declared).
  QVariant Variavel(const QString& nome) const;
  // A named source (queCab, queItens, queProd, ...), or null.
  db::Query* Fonte(const QString& nome) const;

 protected:
  // ---- Shared by every kind of formula (frmAvaliador.cpp) ---------------
  // The sources that formulas of the current kind may read, by name.
  void RegistraFontes(const QList<db::DataSet*>& fontes);
  // Environment: clear, declare an entry with a default expression text,
  // and prepare (refresh) it after the declarations.
  void LimpaAmbiente();
  void DeclaraVariavel(const QString& nome, const QString& textoPadrao);
  void PreparaAmbiente();
  // Opens a query with its first parameter, unless already open with it.
  void AbreCom(db::Query& q, const QVariant& valor);

  TDmTSI& dm_;
  std::unique_ptr<expr::Avaliador> avaliador_;
  std::unique_ptr<expr::Ambiente> ambiente_;

  // Sources shared by the cost and the discount formulas.
  db::Query* queCab = nullptr;
  db::Query* queItens = nullptr;
  db::Query* queProd = nullptr;
  db::Query* queGrupo = nullptr;
  db::Query* queEmp = nullptr;
  db::Query* queTOP = nullptr;
  db::Query* queCFO = nullptr;
  db::Query* queParc = nullptr;
  db::Query* queUsuario = nullptr;
  QString sqlItensProjetado_;  // queItens as designed

  // ---- Cost formulas (frmAvaliador.cpp, frmAvaliadorCusto.cpp) ---------
  // Registers the sources of the cost formulas.
  void RegistraFontesCusto();
  // Reopens the sources that a formula text names (note weight, origin
  // costs, tax details).
  void AbreFontesCitadas(const QString& texto);
  // A variable set from a number (integers stay integers).
  void SetaNumero(const QString& nome, double valor);
  // The latest cost row of product, company, location and control dated
  // before the date; false when there is none.
  bool AbreCustoAnterior(int codProd, int codEmp, int codLocal, const QString& controle, TDateTime antesDe);
  // Opens the tax-detail and origin-cost sources' keys for an item.
  void DefineChavesOrigem(qint64 nuNota, int sequencia, int codProd, int codEmp, int codLocal,
                          const QString& controle);

  db::Query* queFormula = nullptr;      // TGFFOR row in use
  db::Query* quePesoNota = nullptr;
  db::Query* queCustoOrigem = nullptr;
  db::Query* queCustoDev = nullptr;
  db::Query* queCustoAnt = nullptr;     // previous cost row
  db::Query* queVend = nullptr;
  db::Query* queGer = nullptr;
  QList<db::Query*> fontesDIN_;         // queTGFDINICMS .. queTGFDINCSSL
  QList<db::DataSet*> fontes_;          // the sources registered last

  double valorExtras_ = 0, icmsExtras_ = 0;
  qint64 nuNotaChave_ = 0;
  int sequenciaChave_ = 0;
  double cusSemICM_ = 0, cusComICM_ = 0, cusVar_ = 0, cusRep_ = 0, cusGer_ = 0;
  bool familia_ = false, custoAnt_ = false, porNota_ = false, grava_ = true, atualCusRep_ = true;
  bool acumula_ = false, formulaEmp_ = false, naoDiminuiPreco_ = false, cache_ = true;
  int ufEmp_ = 0, cidEmp_ = 0, empresaUF_ = -1;
  int codFormPrec_ = 0;
  double vlrPro_ = 0, vlrICM_ = 0;
  double custoFixo_ = 0, taxaJuro_ = 0;
  int prazoMedio_ = 0;
  double indTot_ = 1, indICMS_ = 1, indFreteInterno_ = 0, indExtraSemICM_ = 0, indExtraComICM_ = 0;
  int aliqICM_ = 0;
  int codTab_ = 0;
  // Keys of the last item cost (for CarregaCustoMedio) and of the origin
  // sources' parameters.
  int ultProd_ = 0, ultEmp_ = 0, ultLocal_ = 0;
  QString ultControle_;
  qint64 origemNota_ = -1;
  int origemSeq_ = -1;

  // ---- Discount, supplier and note formulas (frmAvaliadorDesconto.cpp) --
  db::Query* queRegiao = nullptr;      // the partner's region (TSIREG)
  db::Query* queCidade = nullptr;      // the partner's city (TSICID)
  db::Query* queVendDM = nullptr;      // the note's seller (TGFVEN)
  db::Query* queParcDM = nullptr;      // the note's partner (TGFPAR)
  db::Query* queTipNeg = nullptr;      // the note's negotiation type version (TGFTPV)
  db::Query* queFornecedor = nullptr;  // a supplier (TGFPAR with FORNECEDOR "S")
  db::Query* queResposta = nullptr;    // the latest answers to a question (TGVRES)
  db::Query* queFormDesc_ = nullptr;   // a maximum-discount formula (TGFFDM)
  db::Query* queVersaoMin_ = nullptr;  // the minimum table's version at a date (TGFTAB)
  // Makes the sources of these formulas on first use.
  void CriaFontesDesconto();
  // queItens back to its designed SQL (closed when it had to change).
  void ItensProjetados();
  // Opens the supplier, note and product sources of the keys that are not 0
  // and evaluates the formula over them.
  double AvaliaComChavesFornecedor(int codParc, int nuNota, int codProd, const QString& formula);
  // Clears the environment and declares the discount variables with "0".
  void DeclaraVariaveisDesconto();
  // Opens the note header and the sources that hang on it; the FORMULA of
  // the negotiation type's TGFFDM row named by colunaFormula.
  QString AbreFontesNotaDesconto(int nuNota, const QString& colunaFormula);
  // NUTAB of the partner region's minimum table version valid at DTNEG; 0
  // when there is none.
  int VersaoTabelaMinima();
  // MIN, CPROV, CPROG, TAB and LIQ for an item row; opens its product and
  // group.
  void VariaveisItemDesconto(db::DataSet& item, int nuTabMin);
  // AvaliaFormula over the registered sources with the caller's item
  // dataset (not a query) ahead of them as queItens.
};

// The note indices of the header load for callers outside the evaluator:
// total index (for the SOMASUBST given), ICMS index and internal freight
// index.
void CalculaIndicesNota(TDmTSI& dm, db::DataSet& cabecalho, double& indiceTotal, double& indiceICMS,
                        const QString& somaSubst, double& indiceFrete);
// Unit acquisition value and unit ICMS credit of an item, rounded to the
// cost decimals.
void CalculaValorUnitarioItem(TDmTSI& dm, db::DataSet& item, double& valorUnitario, double& icmsUnitario,
                              double indiceFrete, double indiceICMS, double indiceTotal);

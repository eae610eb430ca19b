/*
 * Finds the discount, bonus percentage or promotional price that applies to a product for a given
 * partner, seller, company, location and date. TGFDES rules come through one shared query:
 * Parametros gathers the codes and their discount groups into a Busca, AbreBusca runs it or
 * rewinds the open result when the key is unchanged, and the caller reads the rows in priority
 * order. Because the cursor is shared, a method must finish reading its rows before another search
 * starts. Quantity steps, company and location promotions and price tables have queries of their
 * own. Bonus validation builds on the rule search, repeating it for the items of the origin
 * orders.
 */
#include "pricing/dmDesconto.h"

#include <QStringList>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmProd.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TdmDesconto* dmDesconto = nullptr;

// Marks a rule that names no partner group or no seller group. The same text is written out inside
// the SQL of queRegras, so the two must change together.
const QString TdmDesconto::kSemGrupo = QStringLiteral("***************");

namespace {

const QString kDesOrigemUsada = QStringLiteral("Origem da Bonificação já usada em outra bonificação.");
const QString kDesTrocaTipoNeg =
    QStringLiteral("Tipo de negociação não pode ser trocado por causa do desconto promocional por empresa/local.");

// A group is bound as it is; a party without a group binds null, which
// equals no rule's group.
void DesBindGrupo(db::Query& q, const char* nome, const QString& grupo) {
  db::Param& p = q.ParamByName(QLatin1String(nome));
  if (grupo.isEmpty()) {
    p.SetAsString(QString());
    p.Clear();
  } else {
    p.SetAsString(grupo);
  }
}

// A promotion list ("1,3" or "TODOS") holds the code.
bool DesListaContem(const QString& lista, int codigo) {
  // The list and the code are both wrapped in commas so that whole codes are compared: ",1,3,"
  // contains ",3," but a list of "13" does not match 3. Codes must be separated by commas without
  // spaces, and an empty list holds no code.
  if (lista.trimmed().toUpper() == QLatin1String("TODOS")) return true;
  return (QLatin1Char(',') + lista + QLatin1Char(',')).contains(QStringLiteral(",%1,").arg(codigo));
}

// Promotions by company and location apply to these two movement types; with another type,
// PromocaoEmpresaLocal answers false and ValidaTrocaTipoNegociacao accepts the change.
bool DesMovimentoPromocao(const QString& tipMov) {
  return tipMov == QLatin1String("P") || tipMov == QLatin1String("V");
}

}  // namespace

TdmDesconto& CriarDmDesconto() {
  // Created at the first call and owned by the object DmTSI returns. The destructor clears the
  // global pointer, so a call after the module is destroyed builds a new one instead of returning
  // a dangling reference.
  if (!dmDesconto) dmDesconto = new TdmDesconto(DmTSI(), &DmTSI());
  return *dmDesconto;
}

// This is the key that decides whether the rows already open in queRegras can be reused. A new
// parameter in that query has to be a member here and be compared, or AbreBusca would return the
// rows of a different search.
bool TdmDesconto::Busca::operator==(const Busca& o) const {
  return Data == o.Data && Finalidade == o.Finalidade && CodEmp == o.CodEmp && CodLocal == o.CodLocal &&
         CodProd == o.CodProd && CodParc == o.CodParc && CodVend == o.CodVend && GrupoProd == o.GrupoProd &&
         GrupoParc == o.GrupoParc && GrupoVend == o.GrupoVend;
}

// Builds the queries once; the methods only bind and open them. In queRegras a rule applies
// through its partner side, through its seller side, or by naming neither. The first two are
// alternatives, so a rule with both CODPARC 7 and CODVEND 3 matches partner 7 with any seller. The
// product must match by code, or by group when the rule's CODPROD is 0. The ORDER BY matters as
// much as the filter, since several methods take just the first row.
TdmDesconto::TdmDesconto(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmDesconto"));
  CriarDmProd();
  RegistraRotinasEstoque();
  // The most recent rule first; for the same start the product before its
  // group, a partner before a partner group, a seller before a seller group,
  // a named group before none, a company and a location before any.
  queRegras = NovaConsultaComercial(
      this, dm, "queRegras",
      {QStringLiteral("SELECT DES.DTINICIAL, DES.CODEMP, DES.CODLOCAL, DES.CODPROD, DES.CODPARC, DES.CODVEND,"),
       QStringLiteral("  DES.GRUPODESCPARC, DES.GRUPODESCVEND, DES.PERCENTUAL, DES.VLRDESC, DES.VLRVENDA,"),
       QStringLiteral("  DES.PERCDESCBONIF, DES.NUPROMOCAO, DES.CODTAB, DES.USADESCQTD"),
       QStringLiteral("FROM TGFDES DES"),
       QStringLiteral("WHERE DES.DTINICIAL <= :DT AND DES.DTFINAL >= :DT"),
       QStringLiteral("AND ((:FINALIDADE = 'C' AND :CODEMP = 0) OR DES.CODEMP = 0 OR DES.CODEMP = :CODEMP)"),
       QStringLiteral("AND (:FINALIDADE IN ('A', 'C') OR DES.CODLOCAL = 0 OR DES.CODLOCAL = :CODLOCAL)"),
       QStringLiteral("AND (DES.CODPROD = :CODPROD OR (DES.CODPROD = 0 AND DES.GRUPODESCPROD = :GRUPODESCPROD))"),
       QStringLiteral("AND (((DES.CODPARC <> 0 OR DES.GRUPODESCPARC <> '***************')"),
       QStringLiteral("      AND (DES.CODPARC = :CODPARC OR (DES.CODPARC = 0 AND DES.GRUPODESCPARC = :GRUPODESCPARC)))"),
       QStringLiteral("  OR ((DES.CODVEND <> 0 OR DES.GRUPODESCVEND <> '***************')"),
       QStringLiteral("      AND (DES.CODVEND = :CODVEND OR (DES.CODVEND = 0 AND DES.GRUPODESCVEND = :GRUPODESCVEND)))"),
       QStringLiteral("  OR (DES.CODPARC = 0 AND DES.GRUPODESCPARC = '***************'"),
       QStringLiteral("      AND DES.CODVEND = 0 AND DES.GRUPODESCVEND = '***************'))"),
       // A named group before '***************' whatever the collation.
       QStringLiteral("ORDER BY DES.DTINICIAL DESC, DES.CODPROD DESC, DES.CODPARC DESC, DES.CODVEND DESC,"),
       QStringLiteral("  CASE WHEN DES.GRUPODESCPARC = '***************' THEN 0 ELSE 1 END DESC,"),
       QStringLiteral("  CASE WHEN DES.GRUPODESCVEND = '***************' THEN 0 ELSE 1 END DESC,"),
       QStringLiteral("  DES.CODEMP DESC, DES.CODLOCAL DESC")});
  queExisteDesconto = NovaConsultaComercial(this, dm, "queExisteDesconto", {QStringLiteral("SELECT COUNT(1) FROM TGFDES")});
  // Shared by both promotion queries, which therefore need DATA and SEMFIM bound before opening.
  // The start and end dates are inclusive. SEMFIM is 1 when the day asked for is not after today,
  // so a promotion with a null DTFINAL is found for today but not for tomorrow.
  const QString emVigor = QStringLiteral(
      "AND PROM.ATIVO = 'S' AND PROM.DTINICIAL <= :DATA AND (PROM.DTFINAL >= :DATA OR (PROM.DTFINAL IS NULL AND :SEMFIM = 1))");
  quePromocaoEmpresa = NovaConsultaComercial(
      this, dm, "quePromocaoEmpresa",
      {QStringLiteral("SELECT PROI.CODPROMO, PROI.LISEMPRESA, PROI.LISLOCAL, PROI.LISTIPNEG, PROI.TIPO,"),
       QStringLiteral("  PROI.PERCENTUAL, PROI.PRECOPROM, PROI.VLRDESC"),
       QStringLiteral("FROM TGFPROI PROI INNER JOIN TGFPROM PROM ON PROM.CODPROMO = PROI.CODPROMO"),
       QStringLiteral("WHERE PROI.CODPROD = :CODPROD"), emVigor,
       QStringLiteral("ORDER BY PROM.DTINICIAL DESC, PROM.CODPROMO DESC")});
  quePromocoesTipoNeg = NovaConsultaComercial(
      this, dm, "quePromocoesTipoNeg",
      {QStringLiteral("SELECT PROI.LISEMPRESA, PROI.LISTIPNEG"),
       QStringLiteral("FROM TGFPROI PROI INNER JOIN TGFPROM PROM ON PROM.CODPROMO = PROI.CODPROMO"),
       QStringLiteral("WHERE 1 = 1"), emVigor});
  queTabAtual = NovaConsultaComercial(
      this, dm, "queTabAtual",
      {QStringLiteral("SELECT TAB.NUTAB FROM TGFTAB TAB INNER JOIN TGFNTA NTA ON NTA.CODTAB = TAB.CODTAB"),
       QStringLiteral("WHERE TAB.CODTAB = :CODTAB AND NTA.ATIVO = 'S'"),
       QStringLiteral("AND TAB.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"),
       QStringLiteral("  WHERE T2.CODTAB = :CODTAB AND T2.DTVIGOR <= :HOJE)")});
  dm.AdaptaCamposDataModule(this);
}

TdmDesconto::~TdmDesconto() {
  if (dmDesconto == this) dmDesconto = nullptr;
}

// ---- existence of rules ------------------------------------------------------------

bool TdmDesconto::ExisteDesconto() {
  // The table is counted once and the answer kept, so later calls cost no query. The count ignores
  // validity dates: true means that some rule exists, not that one is in force.
  if (!existeLido_) {
    queExisteDesconto->Close();
    queExisteDesconto->Open();
    existe_ = queExisteDesconto->Fields(0).AsInteger() > 0;
    queExisteDesconto->Close();
    existeLido_ = true;
  }
  return existe_;
}

// ---- rule search -------------------------------------------------------------------

void TdmDesconto::AbreParceiro(int codParc) {
  // The last partner read is kept, as an order usually asks for many products of the same partner.
  // The group goes into the search key, while codTabParc_ is used later by PercentualDesconto. A
  // partner with no row in the join ends with an empty group and table 0.
  if (codParc == parcLido_) return;
  grupoParc_.clear();
  codTabParc_ = 0;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CPL.GRUPODESCPARC, PAR.CODTAB"),
                      QStringLiteral("FROM TGFCPL CPL INNER JOIN TGFPAR PAR ON PAR.CODPARC = CPL.CODPARC"),
                      QStringLiteral("WHERE CPL.CODPARC = :CODPARC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  if (!q.Eof()) {
    grupoParc_ = conv::Texto(q, "GRUPODESCPARC");
    codTabParc_ = conv::InteiroCurto(q, "CODTAB");
  }
  parcLido_ = codParc;
}

void TdmDesconto::AbreVendedor(int codVend) {
  // Works like AbreParceiro for the seller's group. vendLido_ is set after the read, so a query
  // that throws is tried again at the next call.
  if (codVend == vendLido_) return;
  grupoVend_ = dm_.dba
                   .SelectValue(QStringLiteral("SELECT GRUPODESCVEND FROM TGFVEN WHERE CODVEND = :CODVEND"),
                                {{QStringLiteral("CODVEND"), {codVend, db::FieldType::Integer}}})
                   .toString()
                   .trimmed();
  vendLido_ = codVend;
}

// Turns the codes into a complete search key. The finalidade letter steers the filter of
// queRegras: "A" and "C" accept rules of any location, while "V" and "F" accept location 0 or the
// given one. "C" with company 0 also accepts rules of any company.
TdmDesconto::Busca TdmDesconto::Parametros(const QString& finalidade, int codParc, int codProd, int codVend,
                                           int codLocal, int codEmp, TDateTime data) {
  AbreParceiro(codParc);
  Busca b;
  // The time is dropped so that two calls on the same day give equal keys and can share one
  // result.
  b.Data = os::DateOf(data);
  b.Finalidade = finalidade;
  b.CodEmp = codEmp;
  b.CodLocal = codLocal;
  b.CodProd = codProd;
  b.CodParc = codParc;
  b.GrupoParc = grupoParc_;
  b.GrupoProd = CriarDmProd().GrupoDescProd(codProd).trimmed();
  b.CodVend = codVend;
  // Without a seller the key carries the no-group mark instead of a lookup. The seller side of the
  // filter demands a rule that names a seller or a seller group, which code 0 with this mark can't
  // match, so such rules can still apply only through their partner side.
  if (codVend != 0) {
    AbreVendedor(codVend);
    b.GrupoVend = grupoVend_;
  } else {
    b.GrupoVend = kSemGrupo;
  }
  return b;
}

void TdmDesconto::AbreBusca(const Busca& b) {
  // Same key and still open: going back to the first row is enough. The rewind is needed because
  // the previous caller may have left the cursor anywhere, even past the end.
  if (temBusca_ && queRegras->Active() && b == busca_) {
    queRegras->First();
    return;
  }
  queRegras->Close();
  // Cleared before binding and set again only after Open succeeds, so an exception in between
  // can't leave busca_ describing rows that were never read.
  temBusca_ = false;
  queRegras->ParamByName(QStringLiteral("DT")).SetAsDate(b.Data);
  queRegras->ParamByName(QStringLiteral("FINALIDADE")).SetAsString(b.Finalidade);
  queRegras->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(b.CodEmp);
  queRegras->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(b.CodLocal);
  queRegras->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(b.CodProd);
  DesBindGrupo(*queRegras, "GRUPODESCPROD", b.GrupoProd);
  queRegras->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(b.CodParc);
  DesBindGrupo(*queRegras, "GRUPODESCPARC", b.GrupoParc);
  queRegras->ParamByName(QStringLiteral("CODVEND")).SetAsInteger(b.CodVend);
  DesBindGrupo(*queRegras, "GRUPODESCVEND", b.GrupoVend);
  queRegras->Open();
  busca_ = b;
  temBusca_ = true;
}

void TdmDesconto::AbreRegras(int codParc, int codProd, int codVend, bool semLocal, int codLocal, int codEmp,
                             TDateTime data) {
  // With semLocal the location is still to be found, so the search accepts rules of any location
  // and the caller reads it from the rule. Otherwise only rules for location 0 or codLocal are
  // returned.
  AbreBusca(Parametros(semLocal ? QStringLiteral("A") : QStringLiteral("V"), codParc, codProd, codVend,
                       semLocal ? 0 : codLocal, codEmp, data));
}

double TdmDesconto::ValorRegra(double vlrUnit, bool arredonda) const {
  const double vlrDesc = conv::Numero(*queRegras, "VLRDESC");
  const double perc = conv::Numero(*queRegras, "PERCENTUAL");
  // A fixed amount takes precedence over PERCENTUAL and is expressed as a percentage of the unit
  // price: VLRDESC 5 on a price of 40 gives 12.5. With a zero price the division is impossible, so
  // PERCENTUAL is used. The converted value keeps six decimals when rounded, against two for a
  // stored percentage, so that applying it to the price gives the amount back closely.
  if (vlrDesc > 0 && vlrUnit != 0) {
    const double v = vlrDesc / vlrUnit * 100;
    return arredonda ? Arredonda(v, 6) : v;
  }
  return arredonda ? Arredonda(perc, 2) : perc;
}

void TdmDesconto::PosicionaRegra(int indice) {
  // The index counts from 0 in the order of queRegras, and the walk restarts at the first row
  // because the caller has already read to the end.
  queRegras->First();
  for (int i = 0; i < indice && !queRegras->Eof(); ++i) queRegras->Next();
}

double TdmDesconto::PercentualDesconto(int codParc, int codProd, int codVend, bool semLocal, int& codLocal,
                                       double vlrUnit, int codEmp, TDateTime data) {
  AbreRegras(codParc, codProd, codVend, semLocal, codLocal, codEmp, data);
  if (queRegras->Eof()) return 0;
  // codTabParc_ was filled for this partner by the AbreRegras call above, so the order of the two
  // matters. The table is compared with that of the first rule alone, before the search for the
  // largest value.
  if (codTabParc_ != conv::InteiroCurto(*queRegras, "CODTAB")) return 0;
  double maior = 0;
  int melhor = 0;
  for (int i = 0; !queRegras->Eof(); ++i, queRegras->Next()) {
    const double v = ValorRegra(vlrUnit, true);
    // The strict comparison keeps the earlier rule when two give the same value, so the query's
    // priority settles ties. If no rule gives more than zero, melhor stays 0 and the first rule
    // supplies the location below.
    if (v > maior) {
      maior = v;
      melhor = i;
    }
  }
  PosicionaRegra(melhor);
  if (semLocal) {
    codLocal = conv::InteiroCurto(*queRegras, "CODLOCAL");
    // A rule tied to a location gives its discount only while that location has stock available;
    // location 0 is not checked. codLocal already holds the rule's location when zero is returned
    // for lack of stock.
    if (codLocal != 0 && !(EstoqueDisponivel(codEmp, codProd, codLocal) > 0)) return 0;
  }
  return maior;
}

int TdmDesconto::PromocaoAplicavel(int codParc, int codProd, int codVend, bool semLocal, int& codLocal, int codEmp,
                                   TDateTime data) {
  AbreRegras(codParc, codProd, codVend, semLocal, codLocal, codEmp, data);
  // Unlike PercentualDesconto, this takes the first rule in priority order, whatever its value.
  // With no rule it returns 0 and leaves codLocal as the caller passed it.
  if (queRegras->Eof()) return 0;
  if (semLocal) codLocal = conv::InteiroCurto(*queRegras, "CODLOCAL");
  return conv::InteiroCurto(*queRegras, "NUPROMOCAO");
}

// ---- quantity steps ----------------------------------------------------------------

bool TdmDesconto::DescontoPorQuantidade(int nuPromocao, int codTipVenda, TDateTime dhTipVenda, int codTab,
                                        double quantidade, bool semLocal, double& percDesc, int& codLocal) {
  percDesc = 0;
  // A false result always comes with percDesc at 0 and codLocal untouched. True means that the
  // promotion works by quantity for this sale, even if it has no steps and the percentage is
  // therefore 0.
  if (nuPromocao <= 0) return false;
  db::Query regra(nullptr, &dm_.dba);
  regra.SQL = QStringList{QStringLiteral("SELECT CODTAB, USADESCQTD, CODLOCAL FROM TGFDES"),
                          QStringLiteral("WHERE NUPROMOCAO = :NUPROMOCAO ORDER BY DTINICIAL DESC")};
  regra.ParamByName(QStringLiteral("NUPROMOCAO")).SetAsInteger(nuPromocao);
  regra.Open();
  if (regra.Eof()) return false;
  const db::Field& tabRegra = regra.FieldByName(QStringLiteral("CODTAB"));
  // A codTab of -1 turns the table check off, and a rule with a null CODTAB accepts any table.
  // Only the rule with the latest DTINICIAL is looked at.
  const bool tabelaConfere = codTab == -1 || tabRegra.IsNull() || tabRegra.AsInteger() == codTab;
  if (conv::Texto(regra, "USADESCQTD") != QLatin1String("S") || !tabelaConfere) return false;

  const QString descProm =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT DESCPROM FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER"),
                       {{QStringLiteral("CODTIPVENDA"), {codTipVenda, db::FieldType::Integer}},
                        {QStringLiteral("DHALTER"), {os::ToQDateTime(dhTipVenda), db::FieldType::DateTime}}})
          .toString()
          .trimmed()
          .toUpper();
  // The sale type must allow it too: DESCPROM is read from the version of the type given by
  // dhTipVenda, and only "Q" or "D" lets the steps apply.
  if (descProm != QLatin1String("Q") && descProm != QLatin1String("D")) return false;

  // QTDE acts as the upper limit of a step. With steps of 10 at 2% and 50 at 5%, a quantity of 10
  // gets 2%, 30 gets 5%, and 80, past the last step, also gets 5%. The ascending order is what
  // makes the loop stop at the right one.
  db::Query faixas(nullptr, &dm_.dba);
  faixas.SQL = QStringList{QStringLiteral("SELECT QTDE, PERCDESC FROM TGFDPQ WHERE NUPROMOCAO = :NUPROMOCAO"),
                           QStringLiteral("ORDER BY QTDE")};
  faixas.ParamByName(QStringLiteral("NUPROMOCAO")).SetAsInteger(nuPromocao);
  faixas.Open();
  // The first step that reaches the quantity; past every step, the last.
  for (; !faixas.Eof(); faixas.Next()) {
    percDesc = conv::Numero(faixas, "PERCDESC");
    if (conv::Numero(faixas, "QTDE") >= quantidade) break;
  }
  if (semLocal) codLocal = conv::InteiroCurto(regra, "CODLOCAL");
  return true;
}

// ---- price query and bonus ---------------------------------------------------------

void TdmDesconto::DescontoConsultaPreco(int codParc, int codProd, bool somenteLocalZero, bool maiorRegra,
                                        double vlrUnit, int codEmp, TDateTime data, double& percDesc,
                                        double& vlrDesc, double& vlrVenda) {
  // The three results are zeroed first, so an early return means no discount. somenteLocalZero
  // limits the search to rules of location 0; without it rules of any location are accepted.
  percDesc = vlrDesc = vlrVenda = 0;
  if (!ExisteDesconto()) return;
  AbreBusca(Parametros(somenteLocalZero ? QStringLiteral("F") : QStringLiteral("C"), codParc, codProd, 0, 0, codEmp,
                       data));
  // Closes the search on each way out, exceptions included. The flag is cleared along with it, so
  // the next AbreBusca queries the database again even for the same key.
  struct Fecha {
    TdmDesconto* d;
    ~Fecha() {
      d->queRegras->Close();
      d->temBusca_ = false;
    }
  } fecha{this};
  if (queRegras->Eof()) return;
  // In this mode the rules compete by percentage, with fixed amounts converted and nothing
  // rounded. Just percDesc is filled, and stock is not looked at.
  if (maiorRegra) {
    for (; !queRegras->Eof(); queRegras->Next()) percDesc = std::max(percDesc, ValorRegra(vlrUnit, false));
    return;
  }
  const double perc = conv::Numero(*queRegras, "PERCENTUAL");
  const double desc = conv::Numero(*queRegras, "VLRDESC");
  const double venda = conv::Numero(*queRegras, "VLRVENDA");
  // From here the first rule decides. Unless the product's use is "S", it needs available stock in
  // the rule's own company and location, where a 0 in either sums over all of them. A rule with no
  // positive value returns early and spares the stock query.
  if (CriarDmProd().UsoProd(codProd).trimmed() != QLatin1String("S")) {
    if (!(perc > 0 || desc > 0 || venda > 0)) return;
    const double estoque =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT SUM(COALESCE(ESTOQUE, 0) - COALESCE(RESERVADO, 0)) FROM TGFEST "
                                        "WHERE CODPROD = :CODPROD AND (:CODEMP = 0 OR CODEMP = :CODEMP) "
                                        "AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL)"),
                         {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                          {QStringLiteral("CODEMP"), {conv::InteiroCurto(*queRegras, "CODEMP"), db::FieldType::Integer}},
                          {QStringLiteral("CODLOCAL"), {conv::InteiroCurto(*queRegras, "CODLOCAL"), db::FieldType::Integer}}})
            .toDouble();
    if (!(estoque > 0)) return;
  }
  percDesc = perc;
  vlrDesc = desc;
  vlrVenda = venda;
}

double TdmDesconto::PercentualBonificacao(int codParc, int codProd, TDateTime data) {
  // Company 0 with finalidade "C" opens the search to rules of any company and location, and
  // seller 0 leaves the seller out. The first rule decides, even if its bonus is zero and a later
  // one has more.
  AbreBusca(Parametros(QStringLiteral("C"), codParc, codProd, 0, 0, 0, data));
  if (queRegras->Eof()) return 0;
  return Arredonda(conv::Numero(*queRegras, "PERCDESCBONIF"), 2);
}

// Compares the value of a bonus note with what its origin orders allow. Each order line
// contributes its total times the bonus percentage in force on the order's date, less the
// partner's DESCFIN. A line of 1000 with 10% and a DESCFIN of 2 allows 80. An origin already used
// by another bonus note raises an exception instead of returning false.
bool TdmDesconto::ValidaBonificacao(qint64 nuNota) {
  const QList<QPair<QString, db::BoundValue>> pNota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
  db::Query nota(nullptr, &dm_.dba);
  nota.SQL = QStringList{QStringLiteral("SELECT CAB.CODPARC, CAB.VLRNOTA, CAB.TIPMOV, PAR.DESCFIN"),
                         QStringLiteral("FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
                         QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  nota.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  nota.Open();
  const int codParc = nota.Eof() ? 0 : conv::InteiroCurto(nota, "CODPARC");
  const double vlrNota = nota.Eof() ? 0 : conv::Numero(nota, "VLRNOTA");
  const QString tipMov = nota.Eof() ? QString() : conv::Texto(nota, "TIPMOV");
  const double descFin = nota.Eof() ? 0 : conv::Numero(nota, "DESCFIN");
  nota.Close();

  // The item lines of the origin orders: notes this one comes from, of the
  // same movement, made under a version of a non-bonus operation type.
  db::Query linhas(nullptr, &dm_.dba);
  linhas.SQL = QStringList{
      QStringLiteral("SELECT ORIG.NUNOTA, ORIG.DTNEG, ITE.CODPROD, ITE.VLRTOT"),
      QStringLiteral("FROM TGFCAB ORIG"),
      QStringLiteral("INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = ORIG.CODTIPOPER AND TPO.DHALTER = ORIG.DHTIPOPER"),
      QStringLiteral("INNER JOIN TGFITE ITE ON ITE.NUNOTA = ORIG.NUNOTA"),
      QStringLiteral("WHERE ORIG.NUNOTA IN (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR"),
      QStringLiteral("  WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> :NUNOTA)"),
      QStringLiteral("AND ORIG.TIPMOV = :TIPMOV AND COALESCE(TPO.BONIFICACAO, 'N') = 'N'"),
      QStringLiteral("ORDER BY ORIG.NUNOTA, ITE.SEQUENCIA")};
  linhas.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  linhas.ParamByName(QStringLiteral("TIPMOV")).SetAsString(tipMov);
  linhas.Open();
  double permitido = 0;
  for (; !linhas.Eof(); linhas.Next()) {
    const qint64 origem = linhas.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    // Counts other bonus notes of the same movement that come from this order, leaving out the
    // note being validated so that it can be checked again after it is saved.
    const qint64 outras =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR VAR "
                                        "INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA "
                                        "INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER "
                                        "AND TPO.DHALTER = CAB.DHTIPOPER "
                                        "WHERE VAR.NUNOTAORIG = :ORIGEM AND VAR.NUNOTA <> :NUNOTA "
                                        "AND CAB.TIPMOV = :TIPMOV AND TPO.BONIFICACAO = 'S'"),
                         {{QStringLiteral("ORIGEM"), {origem, db::FieldType::Integer}},
                          {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                          {QStringLiteral("TIPMOV"), {tipMov}}})
            .toLongLong();
    if (outras > 0) throw Exception(kDesOrigemUsada);
    double p = PercentualBonificacao(codParc, conv::InteiroCurto(linhas, "CODPROD"),
                                     linhas.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    // Subtracting only from a nonzero percentage keeps a product without a bonus at zero even if
    // DESCFIN is negative. The floor at zero on the next step stops a DESCFIN larger than the
    // bonus from reducing what other lines allow.
    if (p != 0) p -= descFin;
    permitido += conv::Numero(linhas, "VLRTOT") * std::max(p, 0.0) / 100;
  }
  // Rounding is done once on the total, not per line, so cents are not lost or gained line by
  // line. A note exactly equal to the allowed value passes.
  return vlrNota <= Arredonda(permitido, 2);
}

// ---- stock and price tables --------------------------------------------------------

double TdmDesconto::EstoqueDisponivel(int codEmp, int codProd, int codLocal) {
  const TEstoqueValidado est =
      ValidaEstoque312(dm_.dba, codEmp, codProd, codLocal, QStringLiteral(" "), QStringLiteral("N"));
  // The stock routine's quantity is used unless it reports "N" in valEst. In that case the balance
  // is summed directly as stock less reservations, with company or location 0 meaning no filter on
  // it.
  if (est.valEst != QLatin1String("N")) return est.quantidade;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT SUM(COALESCE(ESTOQUE, 0) - COALESCE(RESERVADO, 0)) FROM TGFEST "
                                  "WHERE CODPROD = :CODPROD AND (:CODEMP = 0 OR CODEMP = :CODEMP) "
                                  "AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL)"),
                   {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                    {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                    {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}}})
      .toDouble();
}

int TdmDesconto::NuTabAtual(int codTab) {
  // Today is the server's at each call: a module kept past midnight moves on.
  const TDateTime hoje = os::DateOf(dm_.DataServidor());
  // The query stays open as a cache for one table and one day, so a change of either reopens it.
  // The row found is the active table's version with the latest DTVIGOR up to today; a version
  // starting tomorrow is ignored until then, and 0 means there is none.
  if (!queTabAtual->Active() || tabLida_ != codTab || diaTabLida_ != hoje) {
    queTabAtual->Close();
    queTabAtual->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(codTab);
    queTabAtual->ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
    queTabAtual->Open();
    tabLida_ = codTab;
    diaTabLida_ = hoje;
  }
  queTabAtual->First();
  return queTabAtual->Eof() ? 0 : conv::InteiroCurto(*queTabAtual, "NUTAB");
}

int TdmDesconto::TabelaOrigem(int codTab) {
  // The sort puts the version with the latest DTVIGOR first, and no date limit applies, so unlike
  // NuTabAtual this can read a version that has not started yet.
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CODTABORIG FROM TGFTAB WHERE CODTAB = :CODTAB ORDER BY DTVIGOR DESC"),
                   {{QStringLiteral("CODTAB"), {codTab, db::FieldType::Integer}}})
      .toInt();
}

// ---- promotions by company and location --------------------------------------------

bool TdmDesconto::PromocaoEmpresaLocal(const QString& tipMov, int codProd, TDateTime data, int codEmp, int codLocal,
                                       int codTipVenda, double preco, int& codPromo, double& precoPromocao,
                                       bool& tipoNegociacaoDaPromocao) {
  // The outputs are reset before any check, so a false result leaves no promotion or price from an
  // earlier call in the caller's variables.
  codPromo = 0;
  precoPromocao = 0;
  tipoNegociacaoDaPromocao = false;
  if (!DesMovimentoPromocao(tipMov) || codProd < 1 || codEmp < 1) return false;
  quePromocaoEmpresa->Close();
  quePromocaoEmpresa->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  quePromocaoEmpresa->ParamByName(QStringLiteral("DATA")).SetAsDate(data);
  // A promotion without an end lasts until now.
  quePromocaoEmpresa->ParamByName(QStringLiteral("SEMFIM")).SetAsInteger(os::DateOf(data) <= dm_.DataHoraServidor());
  quePromocaoEmpresa->Open();
  struct Fecha {
    db::Query* q;
    ~Fecha() { q->Close(); }
  } fecha{quePromocaoEmpresa};
  // Only the first row is examined: the promotion with the latest start, then the highest code. If
  // its lists don't hold the company and the location, the answer is false and older promotions
  // are not tried.
  if (quePromocaoEmpresa->Eof()) return false;
  const db::Query& q = *quePromocaoEmpresa;
  if (!DesListaContem(q.FieldByName(QStringLiteral("LISEMPRESA")).AsString(), codEmp)) return false;
  if (!DesListaContem(q.FieldByName(QStringLiteral("LISLOCAL")).AsString(), codLocal)) return false;
  // A negotiation type outside the list does not reject the promotion. The method still returns
  // true with a price, and the caller has to read this flag to know whether the type belongs to
  // it.
  tipoNegociacaoDaPromocao = DesListaContem(q.FieldByName(QStringLiteral("LISTIPNEG")).AsString(), codTipVenda);
  codPromo = conv::InteiroCurto(q, "CODPROMO");
  const QString tipo = conv::Texto(q, "TIPO").toUpper();
  // "D" takes a percentage off, with the discount rounded before it is subtracted: 15% on 200
  // gives 30 and a price of 170. "P" replaces the price, and other types subtract a fixed amount.
  // The floor at zero matters for that last case, where VLRDESC can exceed the price.
  if (tipo == QLatin1String("D"))
    precoPromocao = preco - Arredonda(preco * conv::Numero(q, "PERCENTUAL") / 100, 2);
  else if (tipo == QLatin1String("P"))
    precoPromocao = conv::Numero(q, "PRECOPROM");
  else
    precoPromocao = preco - conv::Numero(q, "VLRDESC");
  if (precoPromocao < 0) precoPromocao = 0;
  return true;
}

// Refuses a change of negotiation type that would move the note into or out of a promotion in
// force for the company. It signals refusal by exception and returns normally when the change is
// allowed. Promotions of any product count, since the query doesn't filter by item.
void TdmDesconto::ValidaTrocaTipoNegociacao(const QString& tipMov, int codEmp, TDateTime data, int tipNegAnterior,
                                            int tipNegNovo) {
  if (!DesMovimentoPromocao(tipMov)) return;
  quePromocoesTipoNeg->Close();
  quePromocoesTipoNeg->ParamByName(QStringLiteral("DATA")).SetAsDate(data);
  quePromocoesTipoNeg->ParamByName(QStringLiteral("SEMFIM")).SetAsInteger(os::DateOf(data) <= dm_.DataHoraServidor());
  quePromocoesTipoNeg->Open();
  struct Fecha {
    db::Query* q;
    ~Fecha() { q->Close(); }
  } fecha{quePromocoesTipoNeg};
  for (; !quePromocoesTipoNeg->Eof(); quePromocoesTipoNeg->Next()) {
    if (!DesListaContem(quePromocoesTipoNeg->FieldByName(QStringLiteral("LISEMPRESA")).AsString(), codEmp)) continue;
    const QString tipos = quePromocoesTipoNeg->FieldByName(QStringLiteral("LISTIPNEG")).AsString();
    if (DesListaContem(tipos, tipNegAnterior) != DesListaContem(tipos, tipNegNovo)) throw Exception(kDesTrocaTipoNeg);
  }
}

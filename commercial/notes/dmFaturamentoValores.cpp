// The billing module: the unit price and values of a billed item (re-pricing
// by cost, table, currency or tint formula, the flexible-price discount, the
// scaling of values to the billed quantity) and the header values and totals
// of the new note (the origin orders' header values spread by the value the
// note serves of each, the totals through the note engine).
#include <QHash>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmSuvinil.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoValores {

// The cost letters that price an item by the product's cost.
const QString kLetrasCusto = QStringLiteral("EGLMRSVZ");

// The item values scaled to the billed quantity.
const char* const kProporcionais[] = {"VLRDESC",  "BASEIPI",      "VLRIPI",   "BASEICMS",      "VLRICMS",    "BASESUBSTIT",
                                      "VLRSUBST", "VLRDESCBONIF", "VLRREPRED", "VLRACRESCDESC", "VLRRETENCAO"};

// The origin header values spread onto the new note, in queDescCAB's order.
const char* const kValoresCabecalho[] = {"VLRDESCTOT", "VLRJURO",  "VLRFRETE",   "VLRVENDOR",     "VLRDESTAQUE",
                                         "VLRSEG",     "VLRICMSSEG", "VLREMB",   "VLRICMSEMB",    "IPIEMB",
                                         "BASEICMSFRETE", "ICMSFRETE", "VLROUTROS"};
// Capacity of the accumulator array in CalcularDescPeDaNota. The 13 names of kValoresCabecalho
// must fit in it, and that method throws before using the array if the list outgrows it.
constexpr int kSlots = 16;

// Writes a value, putting a browsing dataset in edit first.
void Grava(db::DataSet& ds, const char* nome, double valor) {
  // Only the browse state is changed, so a record already being inserted or edited keeps its
  // pending values. Nothing is posted here; that is left to the caller.
  if (ds.State() == db::DataSetState::Browse) ds.Edit();
  ds.FieldByName(QString::fromLatin1(nome)).SetAsFloat(valor);
}
// The tolerance absorbs binary rounding noise only. A difference of one cent, or of 0.0001 in a
// unit price, still counts as a change.
bool Igual(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The Fn member, when set, replaces the method of the same purpose. RegraCupom, ZeraImpostos and
// CopiaAgrupados follow the same pattern, so code in this unit should go through these wrappers
// and not call the methods directly.
int DecimaisValor(TdmFaturamento& f) {
  if (f.DecimaisValorItemFn) return f.DecimaisValorItemFn();
  return f.DecimaisValorItem();
}
bool RegraCupom(TdmFaturamento& f) { return f.UsaRegraCupomFn ? f.UsaRegraCupomFn() : f.UsaRegraCupom(); }

// VLRTOT of the current item by the rule: quantity x unit to 2 places,
// truncated under the coupon rule when the installation truncates.
void TotalPelaRegra(TdmFaturamento& f, double quantidade) {
  // The unit price is read back from the item, so VLRUNIT must be written before this is called.
  db::DataSet& ite = *f.queTGFITE;
  Grava(ite, "VLRTOT", DmEst().CalculaValorTotal(RegraCupom(f), quantidade, conv::NumeroOpcional(ite, "VLRUNIT")));
}

// Called after a price change so that tax amounts worked out on the old price do not stay on the
// item. When the hook is set it replaces the whole list below.
void ZeraImpostos(TdmFaturamento& f) {
  if (f.ZeraImpostosItemFn) {
    f.ZeraImpostosItemFn();
    return;
  }
  db::DataSet& ite = *f.queTGFITE;
  for (const char* c : {"ALIQIPI", "BASEIPI", "VLRIPI", "ALIQICMS", "ALIQICMSRED", "BASEICMS", "VLRICMS", "BASESUBSTIT",
                        "VLRSUBST"})
    if (ite.FindField(QString::fromLatin1(c))) Grava(ite, c, 0);
}

// A zero sale price is refused unless the settings accept it; the optical
// shop's frame and lens products of the customer's own are let through.
void RecusaPrecoZero(TdmFaturamento& f, int codProd) {
  // Returning here does not change the price: the caller goes on with zero. AtualizaPrecoItem then
  // keeps the previous unit price, while AtualizaPrecoTransferencia writes the zero.
  if (f.ModuloOtica && (codProd == f.Param.CodProdArmCli || codProd == f.Param.CodProdBloCli)) return;
  throw Exception(QString::fromUtf8("Preço de venda não pode ser zero. Produto: %1.").arg(codProd));
}

// The table price of the current item at a date: the version the price-table
// rule picks for the note, 0 when there is none.
double PrecoTabela(TdmFaturamento& f, TDateTime data) {
  db::DataSet& cab = *f.queTGFCAB;
  db::DataSet& ite = *f.queTGFITE;
  const int codLocal = static_cast<int>(conv::InteiroOpcional(ite, "CODLOCALORIG"));
  // The same date picks the table version and then the price inside it, so both calls must receive
  // the same value.
  const std::optional<int> nuTab =
      DmEst().ObtemNuTab(static_cast<int>(conv::InteiroOpcional(cab, "CODEMP")), static_cast<int>(conv::InteiroOpcional(cab, "CODPARC")), data, codLocal,
                         static_cast<int>(conv::InteiroOpcional(cab, "CODTIPVENDA")), static_cast<int>(conv::InteiroOpcional(cab, "CODVEND")));
  if (!nuTab) return 0;
  return DmEst().ObtemPreco(*nuTab, static_cast<int>(conv::InteiroOpcional(ite, "CODPROD")), conv::TextoOpcional(ite, "CONTROLE"), data, codLocal);
}

double CustoItem(TdmFaturamento& f, const QString& letra) {
  db::DataSet& ite = *f.queTGFITE;
  // The cost is looked up under the company that EmpresaCusto returns for the note's CODEMP, not
  // under CODEMP itself.
  return DmEst().CustoProduto(letra, conv::TextoOpcional(ite, "CONTROLE"), static_cast<int>(conv::InteiroOpcional(ite, "CODPROD")),
                              static_cast<int>(conv::InteiroOpcional(ite, "CODLOCALORIG")),
                              DmEst().EmpresaCusto(static_cast<int>(conv::InteiroOpcional(*f.queTGFCAB, "CODEMP"))));
}

// The product's flexible-price flag (FLEX "N": no flexible price).
bool ProdutoFlex(TDmTSI& dm, qint64 codProd, QHash<qint64, bool>& cache) {
  // The cache belongs to the caller and lives as long as its loop, so a product repeated on many
  // items costs one query.
  auto it = cache.constFind(codProd);
  if (it != cache.constEnd()) return *it;
  const QString flex = dm.dba
                           .SelectValue(QStringLiteral("SELECT FLEX FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                        {{QStringLiteral("CODPROD"), db::BoundValue{codProd, db::FieldType::Integer}}})
                           .toString()
                           .trimmed();
  // Only an explicit "N" turns the flexible price off; an empty flag counts as flexible.
  const bool r = flex != QLatin1String("N");
  cache.insert(codProd, r);
  return r;
}

void CriaConsultasValores(TdmFaturamento& f) {
  // The query is built once and kept on the module; later calls only bind another NUNOTA.
  if (f.queAgruITE) return;
  // The column list comes from the same array that CalcularDescPeDaNota reads back, so a name
  // added there reaches the query and the loop together. Links of a note to itself are left out,
  // and each link is rounded to 2 places before the sum.
  QStringList colunas;
  for (const char* c : kValoresCabecalho) colunas << QStringLiteral("C.") + QString::fromLatin1(c);
  // One read for every origin: the value served (the links' quantities at
  // the new items' prices), the total of the origin's items and its header
  // values (TEMCAB 0: the origin header is gone).
  f.queAgruITE = NovaConsultaComercial(
      &f, f.Dm(), "queAgruITE",
      {QStringLiteral("SELECT A.NUNOTAORIG, A.VLRTOT,"),
       QStringLiteral(" (SELECT SUM(T.VLRTOT) FROM TGFITE T WHERE T.NUNOTA = A.NUNOTAORIG) AS TOTALITENS,"),
       QStringLiteral(" CASE WHEN C.NUNOTA IS NULL THEN 0 ELSE 1 END AS TEMCAB, ") + colunas.join(QStringLiteral(", ")),
       QStringLiteral("FROM (SELECT V.NUNOTAORIG"),
       QStringLiteral(", SUM(ROUND(CAST(V.QTDATENDIDA * I.VLRUNIT AS NUMERIC),2)) AS VLRTOT"),
       QStringLiteral("FROM TGFVAR V, TGFITE I"), QStringLiteral("WHERE V.NUNOTA = :NUNOTA"),
       QStringLiteral("AND I.NUNOTA = V.NUNOTA"), QStringLiteral("AND I.SEQUENCIA = V.SEQUENCIA"),
       QStringLiteral("AND V.NUNOTAORIG <> V.NUNOTA"), QStringLiteral("GROUP BY V.NUNOTAORIG) A"),
       QStringLiteral("LEFT JOIN TGFCAB C ON C.NUNOTA = A.NUNOTAORIG"), QStringLiteral("ORDER BY A.NUNOTAORIG")});
}

// TOPSCUSINDNOTA lists the TOP ("," + code + "," inside "," + list + ",").
bool TOPCustoIndividual(TdmFaturamento& f, int codTipOper) {
  // The added commas make the match whole-code: with the list "112,30", code 12 is searched as
  // ",12," and not found inside ",112,30,". Only the ends are trimmed, so the codes must be
  // separated by commas without blanks.
  const QString lista = QLatin1Char(',') + f.Param.TopsCusIndNota.trimmed() + QLatin1Char(',');
  return lista.contains(QLatin1Char(',') + QString::number(codTipOper) + QLatin1Char(','));
}

// The unit price over the quantity when it no longer gives the total.
void UnitarioPeloTotal(db::DataSet& ite, double quantidade, int casas) {
  // VLRTOT must already hold the final total. With total 10.00 and quantity 3, a unit of 3.33
  // gives 9.99, so it becomes 3.3333 at 4 places; a unit of 3.3333 already rounds to 10.00 and is
  // left alone. A zero quantity keeps the unit price.
  const double total = conv::NumeroOpcional(ite, "VLRTOT");
  if (quantidade != 0 && !Igual(Arredonda(conv::NumeroOpcional(ite, "VLRUNIT") * quantidade, 2), total))
    Grava(ite, "VLRUNIT", Arredonda(total / quantidade, casas));
}

// Seed purchase: the item's purity and germination from the origin receipt,
// and the unit price by the value per purity point.
void PrecoSemente(TdmFaturamento& f, double quantidade, int casas) {
  db::DataSet& ite = *f.queTGFITE;
  double pureza = 0, germinacao = 0;
  if (f.PurezaGerminacaoFn) f.PurezaGerminacaoFn(pureza, germinacao);
  Grava(ite, "PERCPUREZA", pureza);
  Grava(ite, "PERCGERMIN", germinacao);
  // VLRPTOPUREZA is the value of one purity point: 0.05 per point at purity 98 gives a unit price
  // of 4.90. The purity is also stored on the item because AtualizaPrecoItem repeats this product
  // from the stored fields.
  Grava(ite, "VLRUNIT", Arredonda(conv::NumeroOpcional(ite, "VLRPTOPUREZA") * pureza, casas));
  TotalPelaRegra(f, quantidade);
}

// IPI embedded in the origin's price: the unit price without it, when the
// destination TOP embeds IPI and the origin's does not, on a sale-like
// movement of a product with IPI on sale. False when the rule does not
// apply.
bool PrecoSemIPIEmbutido(TdmFaturamento& f, double vlrTotOrigem, double quantidade, int casas) {
  // The product is asked for its IPI last, after the cheaper tests on the TOPs and the movement
  // type have passed.
  const QString ipiEmbut = conv::TextoOpcional(*f.queTOP, "IPIEMBUT");
  const QString tipMov = conv::TextoOpcional(*f.queTGFCAB, "TIPMOV");
  const int codProd = static_cast<int>(conv::InteiroOpcional(*f.queTGFITE, "CODPROD"));
  if (ipiEmbut != QLatin1String("S") || ipiEmbut == conv::TextoOpcional(*f.quePesqTOP, "IPIEMBUT") ||
      !(tipMov == QLatin1String("D") || tipMov == QLatin1String("P") || tipMov == QLatin1String("V")) ||
      !CriarDmProd().TemIPIVenda(codProd))
    return false;
  const double perc = f.Dm()
                          .dba
                          .SelectValue(QStringLiteral("SELECT PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI"),
                                       {{QStringLiteral("CODIPI"),
                                         db::BoundValue{CriarDmProd().CodIPI(codProd), db::FieldType::Integer}}})
                          .toDouble();
  // Dividing by 1 plus the rate takes the tax out of a price that contains it: total 110 for 10
  // units is 11 each, and at 10% IPI that gives 11 / 1.1 = 10.00. The total is then rebuilt from
  // this unit price.
  Grava(*f.queTGFITE, "VLRUNIT", Arredonda(conv::Razao(conv::Razao(vlrTotOrigem, quantidade), perc / 100 + 1), casas));
  TotalPelaRegra(f, quantidade);
  return true;
}

void CopiaAgrupados(TdmFaturamento& f) {
  if (f.CopiaValoresAgrupadosFn) f.CopiaValoresAgrupadosFn();
  else f.CopiaValoresAgrupados();
}

}  // namespace dmFaturamentoValores
}  // namespace

// Copies the group's summed values as they are, without scaling. A column is copied only when both
// the sum query and the item dataset have it.
void TdmFaturamento::CopiaValoresAgrupados() {
  for (const char* c : dmFaturamentoValores::kProporcionais)
    if (queSomaITE2->FindField(QString::fromLatin1(c)) && queTGFITE->FindField(QString::fromLatin1(c)))
      dmFaturamentoValores::Grava(*queTGFITE, c, conv::NumeroOpcional(*queSomaITE2, c));
}

// Prices an item that comes from one origin item. The rules below exclude each other: the first
// that applies writes the price and returns, so their order is their priority and moving a block
// changes which rule wins. PrecoItemAgrupado is the counterpart for items that sum several origin
// items.
void TdmFaturamento::PrecoItemOrigem(double quantidade) {
  db::DataSet& ite = *queTGFITE;
  db::DataSet& orig = *queSomaITE;
  const QString tipMov = conv::TextoOpcional(*queTGFCAB, "TIPMOV");
  const QString usaCusto = conv::TextoOpcional(*queTOP, "USARPRECOCUSTO");
  const int n = dmFaturamentoValores::DecimaisValor(*this);

  // Needs both movement type Q and the TOP in the configured list; the origin item's cost then
  // replaces its sale price, without rounding.
  if (tipMov == QLatin1String("Q") && dmFaturamentoValores::TOPCustoIndividual(*this, static_cast<int>(conv::InteiroOpcional(*queTOP, "CODTIPOPER")))) {
    dmFaturamentoValores::Grava(ite, "VLRUNIT", conv::NumeroOpcional(orig, "CUSTO"));
    dmFaturamentoValores::TotalPelaRegra(*this, quantidade);
    return;
  }
  if (FaturandoRemessa && usaCusto == QLatin1String("Q")) {
    // The shipment carries the origin note's index over its net value.
    const double indice =
        Dm().dba
            .SelectValue(QStringLiteral("SELECT INDITENS FROM VGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{conv::InteiroOpcional(orig, "NUNOTA"), db::FieldType::Integer}}})
            .toDouble();
    // The discount comes from the new item and the other amounts from the origin item. They must
    // be read before the loop below clears the item's fields.
    const double st = conv::NumeroOpcional(orig, "VLRSUBST"), ipi = conv::NumeroOpcional(orig, "VLRIPI"), red = conv::NumeroOpcional(orig, "VLRREPRED");
    const double desc = conv::NumeroOpcional(ite, "VLRDESC");
    // With no tax, reduction or discount and an index of 1 the net value equals the total already
    // on the item, so nothing is rewritten.
    if (!(st == 0 && ipi == 0 && red == 0 && desc == 0 && indice == 1)) {
      // Example: index 0.95, total 100, substitution tax 10, IPI 5, no discount or reduction gives
      // 0.95 x 115 = 109.25. For 10 units the unit price becomes 10.925, kept at 4 places whatever
      // the configured number is.
      dmFaturamentoValores::Grava(ite, "VLRTOT", Arredonda(indice * (conv::NumeroOpcional(orig, "VLRTOT") + st + ipi - desc - red), 2));
      dmFaturamentoValores::UnitarioPeloTotal(ite, quantidade, 4);
    }
    // The taxes and discounts are now inside the item's value, so leaving them in their own fields
    // would count them twice.
    for (const char* c : {"PERCDESC", "VLRDESC", "VLRREPRED", "BASESUBSTIT", "VLRSUBST", "ALIQICMS", "ALIQICMSRED",
                          "BASEICMS", "VLRICMS", "ALIQIPI", "BASEIPI", "VLRIPI"})
      if (ite.FindField(QString::fromLatin1(c))) dmFaturamentoValores::Grava(ite, c, 0);
    return;
  }
  // Applies only when the destination TOP has "O" and the origin TOP does not. The hook does the
  // pricing; without one the item keeps its price.
  if (usaCusto == QLatin1String("O") && usaCusto != conv::TextoOpcional(*quePesqTOP, "USARPRECOCUSTO")) {
    if (PrecoMediaNotasOrigemFn) PrecoMediaNotasOrigemFn();
    return;
  }
  // AD_VLRNEG is an optional column, so the rule is skipped where the origin query does not carry
  // it. The taxes are cleared because they were worked out on another price.
  if (OpcoesAtuais.FaturaDestinatario && orig.FindField(QStringLiteral("AD_VLRNEG"))) {
    dmFaturamentoValores::Grava(ite, "VLRUNIT", conv::NumeroOpcional(orig, "AD_VLRNEG"));
    dmFaturamentoValores::TotalPelaRegra(*this, quantidade);
    dmFaturamentoValores::ZeraImpostos(*this);
    return;
  }
  // Outside purchases the substitution tax goes into the unit price: total 100 plus tax 18 over 10
  // units gives 11.80. The quantity test protects the division.
  if (Param.StEmbut && !EhTipMovCompra(tipMov) && conv::NumeroOpcional(orig, "VLRSUBST") != 0 && quantidade != 0) {
    dmFaturamentoValores::Grava(ite, "VLRUNIT", Arredonda((conv::NumeroOpcional(orig, "VLRTOT") + conv::NumeroOpcional(orig, "VLRSUBST")) / quantidade, n));
    return;
  }
  if (ModoSemente) {
    dmFaturamentoValores::PrecoSemente(*this, quantidade, n);
    return;
  }
  // With the storage option on, only movement types 8 and N reach the rules below; the others keep
  // the price already on the item.
  if (Dm().OpcionalArmazenagem && tipMov != QLatin1String("8") && tipMov != QLatin1String("N")) return;
  if (dmFaturamentoValores::PrecoSemIPIEmbutido(*this, conv::NumeroOpcional(orig, "VLRTOT"), quantidade, n)) return;
  // Under the coupon rule the unit price stands and the total follows from it, the reverse of the
  // default below.
  if (dmFaturamentoValores::RegraCupom(*this)) {
    dmFaturamentoValores::TotalPelaRegra(*this, quantidade);
    return;
  }
  // By default the origin's total is kept and the unit price adapts to it. The total is written
  // first because UnitarioPeloTotal reads it from the item.
  dmFaturamentoValores::Grava(ite, "VLRTOT", Arredonda(conv::NumeroOpcional(orig, "VLRTOT"), 2));
  dmFaturamentoValores::UnitarioPeloTotal(ite, quantidade, n);
}

// Prices an item that groups several origin items, from the sums in queSomaITE2. The rules form
// one if/else chain instead of returning early, because the copy of the grouped values at the end
// must run after whichever rule applied.
void TdmFaturamento::PrecoItemAgrupado(double quantidade) {
  db::DataSet& ite = *queTGFITE;
  db::DataSet& soma = *queSomaITE2;
  const QString tipMov = conv::TextoOpcional(*queTGFCAB, "TIPMOV");
  const QString usaCusto = conv::TextoOpcional(*queTOP, "USARPRECOCUSTO");
  const int n = dmFaturamentoValores::DecimaisValor(*this);
  const int codProd = static_cast<int>(conv::InteiroOpcional(ite, "CODPROD"));

  if (tipMov == QLatin1String("Q") && dmFaturamentoValores::TOPCustoIndividual(*this, static_cast<int>(conv::InteiroOpcional(*queTOP, "CODTIPOPER")))) {
    dmFaturamentoValores::Grava(ite, "VLRUNIT", Arredonda(conv::NumeroOpcional(soma, "CUSTOMEDIO"), CriarDmProd().DecVlr(codProd)));
    dmFaturamentoValores::TotalPelaRegra(*this, quantidade);
  } else if (usaCusto == QLatin1String("O") && usaCusto != conv::TextoOpcional(*quePesqTOP, "USARPRECOCUSTO")) {
    if (PrecoMediaNotasOrigemFn) PrecoMediaNotasOrigemFn();
  } else if (Param.StEmbut && !EhTipMovCompra(tipMov) && conv::NumeroOpcional(soma, "VLRSUBST") != 0 && quantidade != 0) {
    dmFaturamentoValores::Grava(ite, "VLRUNIT", Arredonda((conv::NumeroOpcional(soma, "VLRTOT") + conv::NumeroOpcional(soma, "VLRSUBST")) / quantidade, n));
  } else if (dmFaturamentoValores::PrecoSemIPIEmbutido(*this, conv::NumeroOpcional(soma, "VLRTOT"), quantidade, n)) {
  } else if (ModoSemente) {
    // Reached when the embedded IPI rule above returned false. That call does its own pricing
    // inside the condition, which is why its branch is empty.
    dmFaturamentoValores::PrecoSemente(*this, quantidade, n);
  } else {
    dmFaturamentoValores::Grava(ite, "VLRTOT", Arredonda(conv::NumeroOpcional(soma, "VLRTOT"), 2));
    // The origin type given in the options wins over the movement type of the origin header.
    QString tipOrigem = OpcoesAtuais.TipoOrigem.trimmed();
    if (tipOrigem.isEmpty()) tipOrigem = conv::TextoOpcional(*quePesqCAB, "TIPMOV");
    // For origin types 1, 2 and N only the total is taken and the unit price stays as it is.
    if (tipOrigem != QLatin1String("1") && tipOrigem != QLatin1String("2") && tipOrigem != QLatin1String("N")) {
      dmFaturamentoValores::UnitarioPeloTotal(ite, quantidade, n);
      // Decides which side keeps the rounding difference. With total 10.00, quantity 3 and 2
      // places the unit is 3.33: VlrTotPriorFat keeps the total at 10.00, otherwise it is
      // recomputed as 9.99.
      if (!Param.VlrTotPriorFat) dmFaturamentoValores::TotalPelaRegra(*this, quantidade);
    }
  }
  // Runs after the pricing so that the summed discounts and taxes are what remains on the item.
  dmFaturamentoValores::CopiaAgrupados(*this);
}

// Returns true only when a new price was written with its total and the taxes were cleared.
// recalculaDesconto then tells the caller that the item has a discount percentage to be applied
// again. Seed mode also writes a price but returns false.
bool TdmFaturamento::AtualizaPrecoItem(bool& recalculaDesconto) {
  recalculaDesconto = false;
  db::DataSet& ite = *queTGFITE;
  db::DataSet& cab = *queTGFCAB;
  const int codProd = static_cast<int>(conv::InteiroOpcional(ite, "CODPROD"));

  // An indemnity item whose discount is its whole value keeps its price.
  if (ParamComerciais.DescIndeniz && conv::TextoOpcional(ite, "USOPROD") == QLatin1String("D")) {
    const double desc = conv::NumeroOpcional(ite, "VLRDESC");
    // The discount must be nonzero, otherwise an item with zero value and zero discount would
    // match as well.
    if (desc != 0 && dmFaturamentoValores::Igual(desc, conv::NumeroOpcional(ite, "VLRTOT"))) return false;
  }
  const QString usaCusto = conv::TextoOpcional(*queTOP, "USARPRECOCUSTO");
  const QString usaCustoOrig = conv::TextoOpcional(*quePesqTOP, "USARPRECOCUSTO");
  if (usaCusto == QLatin1String("O")) return false;

  // Both values are saved now because applying the negotiation rate further down may overwrite the
  // item's fields.
  const double unitAnterior = conv::NumeroOpcional(ite, "VLRUNIT");
  const double percAnterior = conv::NumeroOpcional(ite, "PERCDESC");
  const int n = dmFaturamentoValores::DecimaisValor(*this);
  double preco = 0;
  bool precoTabela = false;
  // The length test is needed because contains looks for a substring: an empty setting, or two
  // neighbouring letters such as "GL", would otherwise pass as a cost letter.
  if (usaCusto.size() == 1 && dmFaturamentoValores::kLetrasCusto.contains(usaCusto)) {
    preco = dmFaturamentoValores::CustoItem(*this, usaCusto);
  } else if (usaCustoOrig == QLatin1String("D") && usaCusto == QLatin1String("P")) {
    // Required by the call; the rate it may receive is not used afterwards.
    double cotacao = 0;
    preco = DmEst().ConverteMoeda(static_cast<int>(conv::InteiroOpcional(*quePesqCAB, "CODMOEDA")), cotacao, unitAnterior,
                                  conv::DataHoraOpcional(cab, "DTNEG"));
  } else if (usaCusto == QLatin1String("D")) {
    // The current unit price is revalued in the origin note's currency, using the negotiation
    // dates of both notes.
    preco = DmEst().AtualizaValorMoeda(static_cast<int>(conv::InteiroOpcional(*quePesqCAB, "CODMOEDA")), conv::DataHoraOpcional(cab, "DTNEG"),
                                       conv::DataHoraOpcional(*quePesqCAB, "DTNEG"), unitAnterior);
  } else if (ModoSemente) {
    // Uses the purity already stored on the item. The return of false means no discount
    // recalculation is asked for, and the taxes are left as they are.
    dmFaturamentoValores::Grava(ite, "VLRUNIT", Arredonda(conv::NumeroOpcional(ite, "VLRPTOPUREZA") * conv::NumeroOpcional(ite, "PERCPUREZA"), n));
    dmFaturamentoValores::TotalPelaRegra(*this, conv::NumeroOpcional(ite, "QTDNEG"));
    return false;
  } else {
    // Marks prices that come from a tint formula or the price table. Only these go through the
    // negotiation rate and the zero price check below; cost and currency prices skip both.
    precoTabela = true;
    const QString controle = conv::TextoOpcional(ite, "CONTROLE");
    TdmSuvinil& tintas = RegistroDmSuvinil::Instancia();
    if (!controle.isEmpty() && tintas.ProdutoTemFormula(codProd, controle)) {
      const QString codVol = conv::TextoOpcional(ite, "CODVOL");
      const std::optional<TUnidadeAlternativa> alt = DmEst().LocalizaVolumeAlternativo(codProd, codVol, controle);
      if (alt) {
        const double formula = tintas.PrecoFormula(codProd, controle, alt->Quantidade, alt->DivideMultiplica, codVol);
        // Brings the formula price to the item's unit by the alternative unit's factor. With
        // factor 4, a formula price of 2.50 becomes 10.00 for "D", and 10.00 becomes 2.50
        // otherwise.
        preco = alt->DivideMultiplica == QLatin1String("D") ? formula * alt->Quantidade
                                                             : conv::Razao(formula, alt->Quantidade);
        preco = Arredonda(preco, n);
      } else {
        // Without an alternative unit the formula is priced with the neutral factor: multiply by
        // 1.
        preco = tintas.PrecoFormula(codProd, controle, 1, QStringLiteral("M"), codVol);
      }
    } else {
      // The table price is taken at the billing date, or at the movement date while that is empty.
      // The currency conversion below uses the negotiation date instead.
      const TDateTime referencia = cab.FieldByName(QStringLiteral("DTFATUR")).IsNull() ? conv::DataHoraOpcional(cab, "DTMOV")
                                                                                        : conv::DataHoraOpcional(cab, "DTFATUR");
      preco = dmFaturamentoValores::PrecoTabela(*this, referencia);
      const int codMoeda = CriarDmProd().CodMoeda(codProd);
      if (codMoeda != 0) {
        double cotacao = 0;
        preco = DmEst().ConverteMoeda(codMoeda, cotacao, preco, conv::DataHoraOpcional(cab, "DTNEG"));
      }
    }
  }
  if (precoTabela) {
    if (preco > 0) {
      // The negotiation type's rate may move the unit price; the item keeps
      // its discount percentage.
      db::Field& unit = ite.FieldByName(QStringLiteral("VLRUNIT"));
      // The field itself is handed to AplicarTaxa, bypassing Grava, so the dataset must already be
      // in edit.
      if (ite.State() == db::DataSetState::Browse) ite.Edit();
      TdmTPVTaxas::Instancia().AplicarTaxa(codProd, CriarDmProd().DecVlr(codProd),
                                           ite.FindField(QStringLiteral("PERCDESC")), unit, preco,
                                           conv::DataHoraOpcional(cab, "DHTIPVENDA"), static_cast<int>(conv::InteiroOpcional(cab, "CODTIPVENDA")));
      dmFaturamentoValores::Grava(ite, "PERCDESC", percAnterior);
      // A unit field that moved carries the price with the rate, and that value wins. With an old
      // price of 10 and a table price of 12, a field now at 12.60 makes the new price 12.60; a
      // field still at 10 leaves it at 12.
      if (!dmFaturamentoValores::Igual(unit.AsFloat(), unitAnterior)) preco = unit.AsFloat();
    } else if (!Param.AceitarUnitZero && !Param.DtValRecPreco) {
      // Reached for a price of zero or less, when neither setting tolerates it.
      dmFaturamentoValores::RecusaPrecoZero(*this, codProd);
    }
  }
  if (preco == 0 || dmFaturamentoValores::Igual(preco, unitAnterior)) {
    // The rate step may have changed the field even though no new price results, so the old unit
    // price is put back.
    if (!dmFaturamentoValores::Igual(conv::NumeroOpcional(ite, "VLRUNIT"), unitAnterior)) dmFaturamentoValores::Grava(ite, "VLRUNIT", unitAnterior);
    return false;
  }
  dmFaturamentoValores::Grava(ite, "VLRUNIT", preco);
  dmFaturamentoValores::Grava(ite, "VLRCUS", preco);
  recalculaDesconto = conv::NumeroOpcional(ite, "PERCDESC") != 0;
  // Must follow the write of VLRUNIT, which it reads back to form the total.
  dmFaturamentoValores::TotalPelaRegra(*this, conv::NumeroOpcional(ite, "QTDNEG"));
  dmFaturamentoValores::ZeraImpostos(*this);
  return true;
}

// Tries in order a fixed price, the TOP's price update, a currency conversion and the flexible
// discount; the first that applies ends the method. FlexD, FlexS and FlexB must be filled before
// the call, since the last step divides by them.
void TdmFaturamento::AtualizaPrecoTransferencia(bool& recalculaDesconto) {
  recalculaDesconto = false;
  if (Dm().OpcionalArmazenagem) return;
  db::DataSet& ite = *queTGFITE;
  db::DataSet& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const int codTipOper = static_cast<int>(conv::InteiroOpcional(top, "CODTIPOPER"));
  const int codProd = static_cast<int>(conv::InteiroOpcional(ite, "CODPROD"));
  const QString usaCusto = conv::TextoOpcional(top, "USARPRECOCUSTO");
  const QString usaCustoOrig = conv::TextoOpcional(*quePesqTOP, "USARPRECOCUSTO");
  const bool atualPreco = conv::TextoOpcional(top, "ATUALPRECOFAT") == QLatin1String("S");
  const double qtd = conv::NumeroOpcional(ite, "QTDNEG");

  // Fixed price: the gift TOPs that update prices, and a cost-price TOP
  // billed from a table-price one (on every database kind).
  const bool brinde = codTipOper != 0 && (codTipOper == Param.TopBrinde || codTipOper == Param.TopBrindeNF);
  // The origin must be "P" and the destination neither "P" nor "N", so this condition by itself
  // leads to a cost price.
  const bool parCusto =
      usaCusto != QLatin1String("N") && usaCustoOrig == QLatin1String("P") && usaCusto != usaCustoOrig;
  if ((brinde && atualPreco) || parCusto) {
    double preco = 0;
    // A setting of "P" can arrive here only through the gift TOPs, because parCusto excludes it.
    if (usaCusto != QLatin1String("P")) {
      preco = dmFaturamentoValores::CustoItem(*this, usaCusto);
    } else {
      // The table is read at the negotiation date here, not at the billing date as in
      // AtualizaPrecoItem.
      preco = dmFaturamentoValores::PrecoTabela(*this, conv::DataHoraOpcional(cab, "DTNEG"));
    }
    // DtValRecPreco does not suppress the refusal here, unlike in AtualizaPrecoItem; only
    // AceitarUnitZero does.
    if (preco == 0 && !Param.AceitarUnitZero) dmFaturamentoValores::RecusaPrecoZero(*this, codProd);
    if (!dmFaturamentoValores::Igual(preco, conv::NumeroOpcional(ite, "VLRUNIT"))) {
      dmFaturamentoValores::Grava(ite, "VLRUNIT", preco);
      dmFaturamentoValores::TotalPelaRegra(*this, qtd);
      dmFaturamentoValores::Grava(ite, "VLRCUS", preco);
      dmFaturamentoValores::ZeraImpostos(*this);
    }
    return;
  }
  if (atualPreco) {
    // With DtValRecPreco on, prices are updated only when the new note is negotiated after the
    // origin's validity date. An origin without that date keeps its prices.
    if (!Param.DtValRecPreco || (!quePesqCAB->FieldByName(QStringLiteral("DTVAL")).IsNull() &&
                                 conv::DataHoraOpcional(cab, "DTNEG") > conv::DataHoraOpcional(*quePesqCAB, "DTVAL")))
      AtualizaPrecoItem(recalculaDesconto);
    return;
  }
  // A price in foreign currency is converted even when the TOP does not ask for a price update.
  if (usaCustoOrig == QLatin1String("D") && usaCusto == QLatin1String("P")) {
    AtualizaPrecoItem(recalculaDesconto);
    return;
  }

  // Flexible price: the note's flex discount beyond its surcharges is spread
  // over the flexible items by their base value.
  const QString usoOrigem = conv::TextoOpcional(*queSomaITE, "USOPROD");
  // The tests on the setting, the bonus TOP and the sale movement repeat those of SomaValoresFlex,
  // so an item is adjusted only where those sums are meant to exist.
  if (!Param.DescFlexPeNota || FlexD <= 0 || conv::TextoOpcional(top, "BONIFICACAO") == QLatin1String("S") ||
      usoOrigem == QLatin1String("B") || usoOrigem == QLatin1String("F") || conv::TextoOpcional(cab, "TIPMOV") != QLatin1String("V"))
    return;
  const double acresc = conv::NumeroOpcional(ite, "VLRACRESCDESC");
  const num::Decimal base = num::Dec(conv::NumeroOpcional(ite, "PRECOBASE")).Vezes(num::Dec(qtd));
  // What is left of the discounts after the surcharges. With FlexD 30 and FlexS 10 the balance is
  // 20; an item with base value 200 out of FlexB 1000 gets 20 x 200 / 1000 = 4.00.
  const num::Decimal saldo = num::Dec(FlexD) - num::Dec(FlexS);
  // The item's share of the balance, by its base value over the flexible items'.
  const num::Decimal parteSaldo = base.Vezes(saldo).Dividido(num::Dec(FlexB)).Arredonda(2);
  QHash<qint64, bool> cache;
  if (acresc < 0) {
    // A negative VLRACRESCDESC is a discount built into the price. The unit price returns to the
    // base price and the item's share of the balance becomes its visible discount, or zero when
    // surcharges consume the discounts.
    dmFaturamentoValores::Grava(ite, "VLRDESC", saldo > num::Decimal() ? parteSaldo.Valor() : 0.0);
    dmFaturamentoValores::Grava(ite, "VLRUNIT", conv::NumeroOpcional(ite, "PRECOBASE"));
    dmFaturamentoValores::TotalPelaRegra(*this, qtd);
    dmFaturamentoValores::ZeraImpostos(*this);
  } else if (dmFaturamentoValores::ProdutoFlex(Dm(), codProd, cache)) {
    // A surcharged item gets part of its surcharge back as discount, limited by the note's
    // discounts: with FlexD 4, FlexS 10 and a surcharge of 5 it receives 4 x 5 / 10 = 2.00. A
    // positive balance adds the item's share on top.
    num::Decimal extra;
    if (acresc > 0)
      extra = num::Dec(std::min(FlexD, FlexS)).Vezes(num::Dec(acresc)).Dividido(num::Dec(FlexS)).Arredonda(2);
    if (saldo > num::Decimal()) extra += parteSaldo;
    // Added to the discount the item already has, whereas the branch above replaces it.
    dmFaturamentoValores::Grava(ite, "VLRDESC", (num::Dec(conv::NumeroOpcional(ite, "VLRDESC")) + extra).Valor());
    dmFaturamentoValores::ZeraImpostos(*this);
  }
  // The percentage is derived last, from the final discount and unit price: 4.00 over 2 units at
  // 100 gives 2.00.
  dmFaturamentoValores::Grava(ite, "PERCDESC", Arredonda(conv::Razao(conv::NumeroOpcional(ite, "VLRDESC"), conv::NumeroOpcional(ite, "VLRUNIT") * qtd) * 100, 2));
}

// Scales in place: with 3 of 10 units billed, a value of 25.00 becomes 7.50. The fields must hold
// the full origin values, since a second call would scale them again.
void TdmFaturamento::ProporcionalizaValores(double qtdFaturada, double qtdOrigem) {
  // If either quantity is zero the values stay untouched, which also keeps zero out of the
  // division.
  if (qtdFaturada * qtdOrigem == 0) return;
  db::DataSet& ite = *queTGFITE;
  const bool indeniz = ParamComerciais.DescIndeniz;
  for (const char* c : dmFaturamentoValores::kProporcionais) {
    if (!ite.FindField(QString::fromLatin1(c))) continue;
    const double v = conv::NumeroOpcional(ite, c);
    // With the indemnity discount on, zero and negative values are kept as they are; otherwise
    // negative ones are scaled too. Multiplying before dividing leaves a single rounding at the
    // end.
    if (v > 0 || !indeniz)
      dmFaturamentoValores::Grava(ite, c, num::Dec(qtdFaturada).Vezes(num::Dec(v)).Dividido(num::Dec(qtdOrigem)).Arredonda(2).Valor());
  }
}

// Sums the origin items into d (discounts as a positive amount), s (surcharges) and b (base value
// of the flexible items). All three are zero when the flexible discount does not apply. Items of
// -10 and +4 give d = 10 and s = 4.
void TdmFaturamento::SomaValoresFlex(double& d, double& s, double& b) {
  d = s = b = 0;
  num::Decimal descontos, acrescimos, bases;
  if (!Param.DescFlexPeNota || conv::TextoOpcional(*queTOP, "BONIFICACAO") == QLatin1String("S") ||
      conv::TextoOpcional(*queTGFCAB, "TIPMOV") != QLatin1String("V"))
    return;
  db::DataSet& itens = *queSomaITE;
  if (!itens.Active()) return;
  QHash<qint64, bool> flex;
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const double v = conv::NumeroOpcional(itens, "VLRACRESCDESC");
    const QString uso = conv::TextoOpcional(itens, "USOPROD");
    // Uses B and F are excluded from the discounts only; their surcharges and base values still
    // count.
    if (v < 0 && uso != QLatin1String("B") && uso != QLatin1String("F")) descontos += num::Dec(v).Abs();
    if (v > 0) acrescimos += num::Dec(v);
    if (dmFaturamentoValores::ProdutoFlex(Dm(), conv::InteiroOpcional(itens, "CODPROD"), flex))
      bases += num::Dec(conv::NumeroOpcional(itens, "PRECOBASE")).Vezes(num::Dec(conv::NumeroOpcional(itens, "QTDNEG")));
  }
  d = descontos.Valor();
  s = acrescimos.Valor();
  b = bases.Valor();
  // The loop moves the shared cursor, so it is returned to the first item; the position it had
  // before the call is not restored.
  itens.First();
}

// Rebuilds the header values from the origins, then decides whether the note needs new totals. The
// three totals passed in are compared with the header, and the outcome is left in
// ValoresAlterados.
void TdmFaturamento::CalcularDescPeDaNota(double descontoExtra, double totalICMS, double totalBaseICMS,
                                          double totalValor) {
  dmFaturamentoValores::CriaConsultasValores(*this);
  db::DataSet& cab = *queTGFCAB;
  const int colunas = static_cast<int>(std::size(dmFaturamentoValores::kValoresCabecalho));
  if (colunas > dmFaturamentoValores::kSlots)
    throw Exception(QString::fromUtf8("Erro na rotina \"CalcularDescPeDaNota\", tamanho do vetor diferente do nro de "
                                      "campos da query \"quedesccab\"."));
  num::Decimal acumulado[dmFaturamentoValores::kSlots] = {};

  // Each origin note gives its header values in proportion to the value the
  // new note serves of its items (whole when it serves them all).
  queAgruITE->Close();
  // The query is closed before binding so that it runs again for this note. It reads links and
  // items from the tables, so both must be stored before this method is called.
  queAgruITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(conv::InteiroOpcional(cab, "NUNOTA"));
  queAgruITE->Open();
  for (queAgruITE->First(); !queAgruITE->Eof(); queAgruITE->Next()) {
    const double atendido = conv::NumeroOpcional(*queAgruITE, "VLRTOT");
    const double totalItens = conv::NumeroOpcional(*queAgruITE, "TOTALITENS");
    // An origin without a header has no values to hand over.
    if (conv::InteiroOpcional(*queAgruITE, "TEMCAB") == 0) continue;
    for (int i = 0; i < colunas; ++i) {
      const num::Decimal v = num::Dec(conv::NumeroOpcional(*queAgruITE, dmFaturamentoValores::kValoresCabecalho[i]));
      // Example: freight of 50 on an origin whose items total 200, with 80 served, contributes 50
      // x 80 / 200 = 20. An origin served in full, or above its total, gives its whole value
      // without a division.
      acumulado[i] +=
          totalItens <= atendido ? v : v.Vezes(num::Dec(atendido)).Dividido(num::Dec(totalItens));
    }
  }
  queAgruITE->Close();

  // Rounding waits until all origins are added: two shares of 3.336 give 6.67, while rounding each
  // one first would give 6.68.
  for (num::Decimal& v : acumulado) v = v.Arredonda(2);
  // Slot 0 is VLRDESCTOT, so that name must stay first in kValoresCabecalho. The indemnity and
  // extra discounts belong to this note and are added whole.
  acumulado[0] = (acumulado[0] + num::Dec(SomaDescIndeniz) + num::Dec(descontoExtra)).Arredonda(2);

  bool alterou = false;
  for (int i = 0; i < colunas; ++i) {
    if (!cab.FindField(QString::fromLatin1(dmFaturamentoValores::kValoresCabecalho[i]))) continue;
    // Equal values are not written, so an unchanged header stays out of edit and does not trigger
    // a recalculation.
    if (!dmFaturamentoValores::Igual(conv::NumeroOpcional(cab, dmFaturamentoValores::kValoresCabecalho[i]), acumulado[i].Valor())) {
      dmFaturamentoValores::Grava(cab, dmFaturamentoValores::kValoresCabecalho[i], acumulado[i].Valor());
      alterou = true;
    }
  }

  // Differences up to one cent are accepted as rounding. A header value changed above forces the
  // recalculation even if the three totals agree.
  if (std::fabs(conv::NumeroOpcional(cab, "VLRNOTA") - totalValor) <= 0.01 && std::fabs(conv::NumeroOpcional(cab, "BASEICMS") - totalBaseICMS) <= 0.01 &&
      std::fabs(conv::NumeroOpcional(cab, "VLRICMS") - totalICMS) <= 0.01 && !alterou) {
    // A note that leaves order items for another note counts as changed.
    ValoresAlterados = MaisNotas;
    return;
  }
  ValoresAlterados = true;
  // With status "L" the header values written above remain, but the totals are not recomputed.
  if (conv::TextoOpcional(cab, "STATUSNOTA") != QLatin1String("L")) RecalculaTotais();
}

// Runs the note engine over the header in a fixed order: the totals first, then the withheld
// taxes, then the header values that use those totals.
void TdmFaturamento::RecalculaTotais() {
  db::DataSet& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  TdmNumeracaoMotor& motor = DmNumeracao();
  // Must be read before the engine runs, because later writes put the header in edit and the
  // original state decides whether it is posted at the end.
  const bool navegando = cab.State() == db::DataSetState::Browse;
  // The partner record is reloaded only when it is closed or belongs to another partner, since its
  // settings steer the calculations below.
  if (!queTGFPAR->Active() || conv::InteiroOpcional(*queTGFPAR, "CODPARC") != conv::InteiroOpcional(cab, "CODPARC")) {
    queTGFPAR->Close();
    queTGFPAR->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(conv::InteiroOpcional(cab, "CODPARC"));
    queTGFPAR->Open();
  }
  const QString ipiIncICMS = conv::TextoOpcional(*queTGFPAR, "IPIINCICMS");
  impostos::TDecimal stSomado, total;
  // Fills stSomado and total, which CalculaValoresCabecalho and the final VLRNOTA depend on, so it
  // has to come first.
  motor.TotalizaNota(cab, ipiIncICMS, false, stSomado, total, conv::TextoOpcional(top, "SOMASUBST"));
  motor.CalculaISS(cab);
  // INSS needs an explicit "S" on the partner, while the TOP blocks it only with an explicit "N";
  // an empty TOP setting lets it through.
  motor.CalculaINSS(cab, conv::TextoOpcional(*queTGFPAR, "CALCINSS") == QLatin1String("S") &&
                             conv::TextoOpcional(top, "TEMFUNRURAL") != QLatin1String("N"));
  motor.CalculaIRFNota(cab);
  motor.CalculaValoresCabecalho(cab, ipiIncICMS, stSomado, total);
  // Written after the engine has finished with the header, so the rounded total is the last value
  // VLRNOTA receives.
  dmFaturamentoValores::Grava(cab, "VLRNOTA", Arredonda(total.Valor(), 2));
  // A header that was only browsed is written back; one being built is
  // posted by its owner.
  if (navegando && cab.State() == db::DataSetState::Edit) cab.Post();
}

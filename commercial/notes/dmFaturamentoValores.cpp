// The billing module: the unit price and values of a billed item (re-pricing
// by cost, table, currency or tint formula, the flexible-price discount, the
// scaling of values to the billed quantity) and the header values and totals
// of the new note (the origin orders' header values spread by the value the
// note serves of each, the totals through the note engine).
#include <QHash>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/dmSuvinil.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/consultaComercial.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmProd.h"
#include "commercial/pricing/dmTPVTaxas.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

// The cost letters that price an item by the product's cost.
const QString kLetrasCusto = QStringLiteral("EGLMRSVZ");

// The item values scaled to the billed quantity.
const char* const kProporcionais[] = {"VLRDESC",  "BASEIPI",      "VLRIPI",   "BASEICMS",      "VLRICMS",    "BASESUBSTIT",
                                      "VLRSUBST", "VLRDESCBONIF", "VLRREPRED", "VLRACRESCDESC", "VLRRETENCAO"};

// The origin header values spread onto the new note, in queDescCAB's order.
const char* const kValoresCabecalho[] = {"VLRDESCTOT", "VLRJURO",  "VLRFRETE",   "VLRVENDOR",     "VLRDESTAQUE",
                                         "VLRSEG",     "VLRICMSSEG", "VLREMB",   "VLRICMSEMB",    "IPIEMB",
                                         "BASEICMSFRETE", "ICMSFRETE", "VLROUTROS"};
constexpr int kSlots = 16;

double Num(db::DataSet& ds, const char* nome) {
  db::Field* f = ds.FindField(QString::fromLatin1(nome));
  return f && !f->IsNull() ? f->AsFloat() : 0.0;
}
qint64 Int(db::DataSet& ds, const char* nome) {
  db::Field* f = ds.FindField(QString::fromLatin1(nome));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
QString Txt(db::DataSet& ds, const char* nome) {
  db::Field* f = ds.FindField(QString::fromLatin1(nome));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}
TDateTime Data(db::DataSet& ds, const char* nome) {
  db::Field* f = ds.FindField(QString::fromLatin1(nome));
  return f && !f->IsNull() ? f->AsDateTime() : TDateTime(0);
}
// Writes a value, putting a browsing dataset in edit first.
void Grava(db::DataSet& ds, const char* nome, double valor) {
  if (ds.State() == db::DataSetState::Browse) ds.Edit();
  ds.FieldByName(QString::fromLatin1(nome)).SetAsFloat(valor);
}
bool Igual(double a, double b) { return std::fabs(a - b) < 1e-9; }
double Divide(double a, double b) { return b != 0 ? a / b : 0.0; }

int DecimaisValor(TdmFaturamento& f) {
  if (f.DecimaisValorItemFn) return f.DecimaisValorItemFn();
  return CriarDmProd().DecVlr(static_cast<int>(Int(*f.queTGFITE, "CODPROD")));
}
bool RegraCupom(TdmFaturamento& f) { return f.UsaRegraCupomFn ? f.UsaRegraCupomFn() : f.UsaRegraCupom(); }

// VLRTOT of the current item by the rule: quantity x unit to 2 places,
// truncated under the coupon rule when the installation truncates.
void TotalPelaRegra(TdmFaturamento& f, double quantidade) {
  db::DataSet& ite = *f.queTGFITE;
  Grava(ite, "VLRTOT", DmEst().CalculaValorTotal(RegraCupom(f), quantidade, Num(ite, "VLRUNIT")));
}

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
  if (f.ModuloOtica && (codProd == f.Param.CodProdArmCli || codProd == f.Param.CodProdBloCli)) return;
  throw Exception(QString::fromUtf8("Preço de venda não pode ser zero. Produto: %1.").arg(codProd));
}

// The table price of the current item at a date: the version the price-table
// rule picks for the note, 0 when there is none.
double PrecoTabela(TdmFaturamento& f, TDateTime data) {
  db::DataSet& cab = *f.queTGFCAB;
  db::DataSet& ite = *f.queTGFITE;
  const int codLocal = static_cast<int>(Int(ite, "CODLOCALORIG"));
  const std::optional<int> nuTab =
      DmEst().ObtemNuTab(static_cast<int>(Int(cab, "CODEMP")), static_cast<int>(Int(cab, "CODPARC")), data, codLocal,
                         static_cast<int>(Int(cab, "CODTIPVENDA")), static_cast<int>(Int(cab, "CODVEND")));
  if (!nuTab) return 0;
  return DmEst().ObtemPreco(*nuTab, static_cast<int>(Int(ite, "CODPROD")), Txt(ite, "CONTROLE"), data, codLocal);
}

double CustoItem(TdmFaturamento& f, const QString& letra) {
  db::DataSet& ite = *f.queTGFITE;
  return DmEst().CustoProduto(letra, Txt(ite, "CONTROLE"), static_cast<int>(Int(ite, "CODPROD")),
                              static_cast<int>(Int(ite, "CODLOCALORIG")),
                              DmEst().EmpresaCusto(static_cast<int>(Int(*f.queTGFCAB, "CODEMP"))));
}

// The product's flexible-price flag (FLEX "N": no flexible price).
bool ProdutoFlex(TDmTSI& dm, qint64 codProd, QHash<qint64, bool>& cache) {
  auto it = cache.constFind(codProd);
  if (it != cache.constEnd()) return *it;
  const QString flex = dm.dba
                           .SelectValue(QStringLiteral("SELECT FLEX FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                        {{QStringLiteral("CODPROD"), db::BoundValue{codProd, db::FieldType::Integer}}})
                           .toString()
                           .trimmed();
  const bool r = flex != QLatin1String("N");
  cache.insert(codProd, r);
  return r;
}

void CriaConsultasValores(TdmFaturamento& f) {
  if (f.queAgruITE) return;
  f.queAgruITE = NovaConsultaComercial(
      &f, f.Dm(), "queAgruITE",
      {QStringLiteral("SELECT V.NUNOTAORIG"),
       QStringLiteral(", SUM(ROUND(CAST(V.QTDATENDIDA * I.VLRUNIT AS NUMERIC),2)) AS VLRTOT"),
       QStringLiteral("FROM TGFVAR V, TGFITE I"), QStringLiteral("WHERE V.NUNOTA = :NUNOTA"),
       QStringLiteral("AND I.NUNOTA = V.NUNOTA"), QStringLiteral("AND I.SEQUENCIA = V.SEQUENCIA"),
       QStringLiteral("AND V.NUNOTAORIG <> V.NUNOTA"), QStringLiteral("GROUP BY V.NUNOTAORIG"),
       QStringLiteral("ORDER BY V.NUNOTAORIG")});
  f.queTotITE = NovaConsultaComercial(
      &f, f.Dm(), "queTotITE", {QStringLiteral("SELECT SUM(VLRTOT) AS VLRTOT FROM TGFITE WHERE NUNOTA = :NUNOTA")});
  QStringList colunas;
  for (const char* c : kValoresCabecalho) colunas << QString::fromLatin1(c);
  f.queDescCAB = NovaConsultaComercial(
      &f, f.Dm(), "queDescCAB",
      {QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")), QStringLiteral("FROM TGFCAB"),
       QStringLiteral("WHERE NUNOTA = :NUNOTA")});
}


// Purchase-side movements.
bool EhCompra(const QString& tipMov) {
  return tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E");
}

// TOPSCUSINDNOTA lists the TOP ("," + code + "," inside "," + list + ",").
bool TOPCustoIndividual(TdmFaturamento& f, int codTipOper) {
  const QString lista = QLatin1Char(',') + f.Param.TopsCusIndNota.trimmed() + QLatin1Char(',');
  return lista.contains(QLatin1Char(',') + QString::number(codTipOper) + QLatin1Char(','));
}

// The unit price over the quantity when it no longer gives the total.
void UnitarioPeloTotal(db::DataSet& ite, double quantidade, int casas) {
  const double total = Num(ite, "VLRTOT");
  if (quantidade != 0 && !Igual(Arredonda(Num(ite, "VLRUNIT") * quantidade, 2), total))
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
  Grava(ite, "VLRUNIT", Arredonda(Num(ite, "VLRPTOPUREZA") * pureza, casas));
  TotalPelaRegra(f, quantidade);
}

// IPI embedded in the origin's price: the unit price without it, when the
// destination TOP embeds IPI and the origin's does not, on a sale-like
// movement of a product with IPI on sale. False when the rule does not
// apply.
bool PrecoSemIPIEmbutido(TdmFaturamento& f, double vlrTotOrigem, double quantidade, int casas) {
  const QString ipiEmbut = Txt(*f.queTOP, "IPIEMBUT");
  const QString tipMov = Txt(*f.queTGFCAB, "TIPMOV");
  const int codProd = static_cast<int>(Int(*f.queTGFITE, "CODPROD"));
  if (ipiEmbut != QLatin1String("S") || ipiEmbut == Txt(*f.quePesqTOP, "IPIEMBUT") ||
      !(tipMov == QLatin1String("D") || tipMov == QLatin1String("P") || tipMov == QLatin1String("V")) ||
      !CriarDmProd().TemIPIVenda(codProd))
    return false;
  const double perc = f.Dm()
                          .dba
                          .SelectValue(QStringLiteral("SELECT PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI"),
                                       {{QStringLiteral("CODIPI"),
                                         db::BoundValue{CriarDmProd().CodIPI(codProd), db::FieldType::Integer}}})
                          .toDouble();
  Grava(*f.queTGFITE, "VLRUNIT", Arredonda(Divide(Divide(vlrTotOrigem, quantidade), perc / 100 + 1), casas));
  TotalPelaRegra(f, quantidade);
  return true;
}

void CopiaAgrupados(TdmFaturamento& f) {
  if (f.CopiaValoresAgrupadosFn) {
    f.CopiaValoresAgrupadosFn();
    return;
  }
  for (const char* c : kProporcionais)
    if (f.queSomaITE2->FindField(QString::fromLatin1(c)) && f.queTGFITE->FindField(QString::fromLatin1(c)))
      Grava(*f.queTGFITE, c, Num(*f.queSomaITE2, c));
}

}  // namespace

void TdmFaturamento::PrecoItemOrigem(double quantidade) {
  db::DataSet& ite = *queTGFITE;
  db::DataSet& orig = *queSomaITE;
  const QString tipMov = Txt(*queTGFCAB, "TIPMOV");
  const QString usaCusto = Txt(*queTOP, "USARPRECOCUSTO");
  const int n = DecimaisValor(*this);

  if (tipMov == QLatin1String("Q") && TOPCustoIndividual(*this, static_cast<int>(Int(*queTOP, "CODTIPOPER")))) {
    Grava(ite, "VLRUNIT", Num(orig, "CUSTO"));
    TotalPelaRegra(*this, quantidade);
    return;
  }
  if (FaturandoRemessa && usaCusto == QLatin1String("Q")) {
    // The shipment carries the origin note's index over its net value.
    const double indice =
        Dm().dba
            .SelectValue(QStringLiteral("SELECT INDITENS FROM VGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{Int(orig, "NUNOTA"), db::FieldType::Integer}}})
            .toDouble();
    const double st = Num(orig, "VLRSUBST"), ipi = Num(orig, "VLRIPI"), red = Num(orig, "VLRREPRED");
    const double desc = Num(ite, "VLRDESC");
    if (!(st == 0 && ipi == 0 && red == 0 && desc == 0 && indice == 1)) {
      Grava(ite, "VLRTOT", Arredonda(indice * (Num(orig, "VLRTOT") + st + ipi - desc - red), 2));
      UnitarioPeloTotal(ite, quantidade, 4);
    }
    for (const char* c : {"PERCDESC", "VLRDESC", "VLRREPRED", "BASESUBSTIT", "VLRSUBST", "ALIQICMS", "ALIQICMSRED",
                          "BASEICMS", "VLRICMS", "ALIQIPI", "BASEIPI", "VLRIPI"})
      if (ite.FindField(QString::fromLatin1(c))) Grava(ite, c, 0);
    return;
  }
  if (usaCusto == QLatin1String("O") && usaCusto != Txt(*quePesqTOP, "USARPRECOCUSTO")) {
    if (PrecoMediaNotasOrigemFn) PrecoMediaNotasOrigemFn();
    return;
  }
  if (OpcoesAtuais.FaturaDestinatario && orig.FindField(QStringLiteral("AD_VLRNEG"))) {
    Grava(ite, "VLRUNIT", Num(orig, "AD_VLRNEG"));
    TotalPelaRegra(*this, quantidade);
    ZeraImpostos(*this);
    return;
  }
  if (Param.StEmbut && !EhCompra(tipMov) && Num(orig, "VLRSUBST") != 0 && quantidade != 0) {
    Grava(ite, "VLRUNIT", Arredonda((Num(orig, "VLRTOT") + Num(orig, "VLRSUBST")) / quantidade, n));
    return;
  }
  if (ModoSemente) {
    PrecoSemente(*this, quantidade, n);
    return;
  }
  if (Dm().OpcionalArmazenagem && tipMov != QLatin1String("8") && tipMov != QLatin1String("N")) return;
  if (PrecoSemIPIEmbutido(*this, Num(orig, "VLRTOT"), quantidade, n)) return;
  if (RegraCupom(*this)) {
    TotalPelaRegra(*this, quantidade);
    return;
  }
  Grava(ite, "VLRTOT", Arredonda(Num(orig, "VLRTOT"), 2));
  UnitarioPeloTotal(ite, quantidade, n);
}

void TdmFaturamento::PrecoItemAgrupado(double quantidade) {
  db::DataSet& ite = *queTGFITE;
  db::DataSet& soma = *queSomaITE2;
  const QString tipMov = Txt(*queTGFCAB, "TIPMOV");
  const QString usaCusto = Txt(*queTOP, "USARPRECOCUSTO");
  const int n = DecimaisValor(*this);
  const int codProd = static_cast<int>(Int(ite, "CODPROD"));

  if (tipMov == QLatin1String("Q") && TOPCustoIndividual(*this, static_cast<int>(Int(*queTOP, "CODTIPOPER")))) {
    Grava(ite, "VLRUNIT", Arredonda(Num(soma, "CUSTOMEDIO"), CriarDmProd().DecVlr(codProd)));
    TotalPelaRegra(*this, quantidade);
  } else if (usaCusto == QLatin1String("O") && usaCusto != Txt(*quePesqTOP, "USARPRECOCUSTO")) {
    if (PrecoMediaNotasOrigemFn) PrecoMediaNotasOrigemFn();
  } else if (Param.StEmbut && !EhCompra(tipMov) && Num(soma, "VLRSUBST") != 0 && quantidade != 0) {
    Grava(ite, "VLRUNIT", Arredonda((Num(soma, "VLRTOT") + Num(soma, "VLRSUBST")) / quantidade, n));
  } else if (PrecoSemIPIEmbutido(*this, Num(soma, "VLRTOT"), quantidade, n)) {
  } else if (ModoSemente) {
    PrecoSemente(*this, quantidade, n);
  } else {
    Grava(ite, "VLRTOT", Arredonda(Num(soma, "VLRTOT"), 2));
    QString tipOrigem = OpcoesAtuais.TipoOrigem.trimmed();
    if (tipOrigem.isEmpty()) tipOrigem = Txt(*quePesqCAB, "TIPMOV");
    if (tipOrigem != QLatin1String("1") && tipOrigem != QLatin1String("2") && tipOrigem != QLatin1String("N")) {
      UnitarioPeloTotal(ite, quantidade, n);
      if (!Param.VlrTotPriorFat) TotalPelaRegra(*this, quantidade);
    }
  }
  CopiaAgrupados(*this);
}

bool TdmFaturamento::AtualizaPrecoItem(bool& recalculaDesconto) {
  recalculaDesconto = false;
  db::DataSet& ite = *queTGFITE;
  db::DataSet& cab = *queTGFCAB;
  const int codProd = static_cast<int>(Int(ite, "CODPROD"));

  // An indemnity item whose discount is its whole value keeps its price.
  if (ParamComerciais.DescIndeniz && Txt(ite, "USOPROD") == QLatin1String("D")) {
    const double desc = Num(ite, "VLRDESC");
    if (desc != 0 && Igual(desc, Num(ite, "VLRTOT"))) return false;
  }
  const QString usaCusto = Txt(*queTOP, "USARPRECOCUSTO");
  const QString usaCustoOrig = Txt(*quePesqTOP, "USARPRECOCUSTO");
  if (usaCusto == QLatin1String("O")) return false;

  const double unitAnterior = Num(ite, "VLRUNIT");
  const double percAnterior = Num(ite, "PERCDESC");
  const int n = DecimaisValor(*this);
  double preco = 0;
  bool precoTabela = false;
  if (usaCusto.size() == 1 && kLetrasCusto.contains(usaCusto)) {
    preco = CustoItem(*this, usaCusto);
  } else if (usaCustoOrig == QLatin1String("D") && usaCusto == QLatin1String("P")) {
    double cotacao = 0;
    preco = DmEst().ConverteMoeda(static_cast<int>(Int(*quePesqCAB, "CODMOEDA")), cotacao, unitAnterior,
                                  Data(cab, "DTNEG"));
  } else if (usaCusto == QLatin1String("D")) {
    preco = DmEst().AtualizaValorMoeda(static_cast<int>(Int(*quePesqCAB, "CODMOEDA")), Data(cab, "DTNEG"),
                                       Data(*quePesqCAB, "DTNEG"), unitAnterior);
  } else if (ModoSemente) {
    Grava(ite, "VLRUNIT", Arredonda(Num(ite, "VLRPTOPUREZA") * Num(ite, "PERCPUREZA"), n));
    TotalPelaRegra(*this, Num(ite, "QTDNEG"));
    return false;
  } else {
    precoTabela = true;
    const QString controle = Txt(ite, "CONTROLE");
    TdmSuvinil& tintas = RegistroDmSuvinil::Instancia();
    if (!controle.isEmpty() && tintas.ProdutoTemFormula(codProd, controle)) {
      const QString codVol = Txt(ite, "CODVOL");
      const std::optional<TUnidadeAlternativa> alt = DmEst().LocalizaVolumeAlternativo(codProd, codVol, controle);
      if (alt) {
        const double formula = tintas.PrecoFormula(codProd, controle, alt->Quantidade, alt->DivideMultiplica, codVol);
        preco = alt->DivideMultiplica == QLatin1String("D") ? formula * alt->Quantidade
                                                             : Divide(formula, alt->Quantidade);
        preco = Arredonda(preco, n);
      } else {
        preco = tintas.PrecoFormula(codProd, controle, 1, QStringLiteral("M"), codVol);
      }
    } else {
      const TDateTime referencia = cab.FieldByName(QStringLiteral("DTFATUR")).IsNull() ? Data(cab, "DTMOV")
                                                                                        : Data(cab, "DTFATUR");
      preco = PrecoTabela(*this, referencia);
      const int codMoeda = CriarDmProd().CodMoeda(codProd);
      if (codMoeda != 0) {
        double cotacao = 0;
        preco = DmEst().ConverteMoeda(codMoeda, cotacao, preco, Data(cab, "DTNEG"));
      }
    }
  }
  if (precoTabela) {
    if (preco > 0) {
      // The negotiation type's rate may move the unit price; the item keeps
      // its discount percentage.
      db::Field& unit = ite.FieldByName(QStringLiteral("VLRUNIT"));
      if (ite.State() == db::DataSetState::Browse) ite.Edit();
      TdmTPVTaxas::Instancia().AplicarTaxa(codProd, CriarDmProd().DecVlr(codProd),
                                           ite.FindField(QStringLiteral("PERCDESC")), unit, preco,
                                           Data(cab, "DHTIPVENDA"), static_cast<int>(Int(cab, "CODTIPVENDA")));
      Grava(ite, "PERCDESC", percAnterior);
      if (!Igual(unit.AsFloat(), unitAnterior)) preco = unit.AsFloat();
    } else if (!Param.AceitarUnitZero && !Param.DtValRecPreco) {
      RecusaPrecoZero(*this, codProd);
    }
  }
  if (preco == 0 || Igual(preco, unitAnterior)) {
    if (!Igual(Num(ite, "VLRUNIT"), unitAnterior)) Grava(ite, "VLRUNIT", unitAnterior);
    return false;
  }
  Grava(ite, "VLRUNIT", preco);
  Grava(ite, "VLRCUS", preco);
  recalculaDesconto = Num(ite, "PERCDESC") != 0;
  TotalPelaRegra(*this, Num(ite, "QTDNEG"));
  ZeraImpostos(*this);
  return true;
}

void TdmFaturamento::AtualizaPrecoTransferencia(bool& recalculaDesconto) {
  recalculaDesconto = false;
  if (Dm().OpcionalArmazenagem) return;
  db::DataSet& ite = *queTGFITE;
  db::DataSet& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const int codTipOper = static_cast<int>(Int(top, "CODTIPOPER"));
  const int codProd = static_cast<int>(Int(ite, "CODPROD"));
  const QString usaCusto = Txt(top, "USARPRECOCUSTO");
  const QString usaCustoOrig = Txt(*quePesqTOP, "USARPRECOCUSTO");
  const bool atualPreco = Txt(top, "ATUALPRECOFAT") == QLatin1String("S");
  const double qtd = Num(ite, "QTDNEG");

  // Fixed price: the gift TOPs that update prices, and a cost-price TOP
  // billed from a table-price one (on every database kind).
  const bool brinde = codTipOper != 0 && (codTipOper == Param.TopBrinde || codTipOper == Param.TopBrindeNF);
  const bool parCusto =
      usaCusto != QLatin1String("N") && usaCustoOrig == QLatin1String("P") && usaCusto != usaCustoOrig;
  if ((brinde && atualPreco) || parCusto) {
    double preco = 0;
    if (usaCusto != QLatin1String("P")) {
      preco = CustoItem(*this, usaCusto);
    } else {
      preco = PrecoTabela(*this, Data(cab, "DTNEG"));
    }
    if (preco == 0 && !Param.AceitarUnitZero) RecusaPrecoZero(*this, codProd);
    if (!Igual(preco, Num(ite, "VLRUNIT"))) {
      Grava(ite, "VLRUNIT", preco);
      TotalPelaRegra(*this, qtd);
      Grava(ite, "VLRCUS", preco);
      ZeraImpostos(*this);
    }
    return;
  }
  if (atualPreco) {
    if (!Param.DtValRecPreco || (!quePesqCAB->FieldByName(QStringLiteral("DTVAL")).IsNull() &&
                                 Data(cab, "DTNEG") > Data(*quePesqCAB, "DTVAL")))
      AtualizaPrecoItem(recalculaDesconto);
    return;
  }
  if (usaCustoOrig == QLatin1String("D") && usaCusto == QLatin1String("P")) {
    AtualizaPrecoItem(recalculaDesconto);
    return;
  }

  // Flexible price: the note's flex discount beyond its surcharges is spread
  // over the flexible items by their base value.
  const QString usoOrigem = Txt(*queSomaITE, "USOPROD");
  if (!Param.DescFlexPeNota || FlexD <= 0 || Txt(top, "BONIFICACAO") == QLatin1String("S") ||
      usoOrigem == QLatin1String("B") || usoOrigem == QLatin1String("F") || Txt(cab, "TIPMOV") != QLatin1String("V"))
    return;
  const double acresc = Num(ite, "VLRACRESCDESC");
  const num::Decimal base = num::Dec(Num(ite, "PRECOBASE")).Vezes(num::Dec(qtd));
  const num::Decimal saldo = num::Dec(FlexD) - num::Dec(FlexS);
  // The item's share of the balance, by its base value over the flexible items'.
  const num::Decimal parteSaldo = base.Vezes(saldo).Dividido(num::Dec(FlexB)).Arredonda(2);
  QHash<qint64, bool> cache;
  if (acresc < 0) {
    Grava(ite, "VLRDESC", saldo > num::Decimal() ? parteSaldo.Valor() : 0.0);
    Grava(ite, "VLRUNIT", Num(ite, "PRECOBASE"));
    TotalPelaRegra(*this, qtd);
    ZeraImpostos(*this);
  } else if (ProdutoFlex(Dm(), codProd, cache)) {
    num::Decimal extra;
    if (acresc > 0)
      extra = num::Dec(std::min(FlexD, FlexS)).Vezes(num::Dec(acresc)).Dividido(num::Dec(FlexS)).Arredonda(2);
    if (saldo > num::Decimal()) extra += parteSaldo;
    Grava(ite, "VLRDESC", (num::Dec(Num(ite, "VLRDESC")) + extra).Valor());
    ZeraImpostos(*this);
  }
  Grava(ite, "PERCDESC", Arredonda(Divide(Num(ite, "VLRDESC"), Num(ite, "VLRUNIT") * qtd) * 100, 2));
}

void TdmFaturamento::ProporcionalizaValores(double qtdFaturada, double qtdOrigem) {
  if (qtdFaturada * qtdOrigem == 0) return;
  db::DataSet& ite = *queTGFITE;
  const bool indeniz = ParamComerciais.DescIndeniz;
  for (const char* c : kProporcionais) {
    if (!ite.FindField(QString::fromLatin1(c))) continue;
    const double v = Num(ite, c);
    if (v > 0 || !indeniz)
      Grava(ite, c, num::Dec(qtdFaturada).Vezes(num::Dec(v)).Dividido(num::Dec(qtdOrigem)).Arredonda(2).Valor());
  }
}

void TdmFaturamento::SomaValoresFlex(double& d, double& s, double& b) {
  d = s = b = 0;
  num::Decimal descontos, acrescimos, bases;
  if (!Param.DescFlexPeNota || Txt(*queTOP, "BONIFICACAO") == QLatin1String("S") ||
      Txt(*queTGFCAB, "TIPMOV") != QLatin1String("V"))
    return;
  db::DataSet& itens = *queSomaITE;
  if (!itens.Active()) return;
  QHash<qint64, bool> flex;
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const double v = Num(itens, "VLRACRESCDESC");
    const QString uso = Txt(itens, "USOPROD");
    if (v < 0 && uso != QLatin1String("B") && uso != QLatin1String("F")) descontos += num::Dec(v).Abs();
    if (v > 0) acrescimos += num::Dec(v);
    if (ProdutoFlex(Dm(), Int(itens, "CODPROD"), flex))
      bases += num::Dec(Num(itens, "PRECOBASE")).Vezes(num::Dec(Num(itens, "QTDNEG")));
  }
  d = descontos.Valor();
  s = acrescimos.Valor();
  b = bases.Valor();
  itens.First();
}

void TdmFaturamento::CalcularDescPeDaNota(double descontoExtra, double totalICMS, double totalBaseICMS,
                                          double totalValor) {
  CriaConsultasValores(*this);
  db::DataSet& cab = *queTGFCAB;
  const int colunas = static_cast<int>(std::size(kValoresCabecalho));
  if (colunas > kSlots)
    throw Exception(QString::fromUtf8("Erro na rotina \"CalcularDescPeDaNota\", tamanho do vetor diferente do nro de "
                                      "campos da query \"quedesccab\"."));
  num::Decimal acumulado[kSlots] = {};

  // Each origin note gives its header values in proportion to the value the
  // new note serves of its items (whole when it serves them all).
  queAgruITE->Close();
  queAgruITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(Int(cab, "NUNOTA"));
  queAgruITE->Open();
  for (queAgruITE->First(); !queAgruITE->Eof(); queAgruITE->Next()) {
    const qint64 origem = Int(*queAgruITE, "NUNOTAORIG");
    const double atendido = Num(*queAgruITE, "VLRTOT");
    queTotITE->Close();
    queTotITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(origem);
    queTotITE->Open();
    const double totalItens = Num(*queTotITE, "VLRTOT");
    queDescCAB->Close();
    queDescCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(origem);
    queDescCAB->Open();
    if (queDescCAB->Eof()) continue;
    for (int i = 0; i < colunas; ++i) {
      const num::Decimal v = num::Dec(Num(*queDescCAB, kValoresCabecalho[i]));
      acumulado[i] +=
          totalItens <= atendido ? v : v.Vezes(num::Dec(atendido)).Dividido(num::Dec(totalItens));
    }
  }
  queAgruITE->Close();

  for (num::Decimal& v : acumulado) v = v.Arredonda(2);
  acumulado[0] = (acumulado[0] + num::Dec(SomaDescIndeniz) + num::Dec(descontoExtra)).Arredonda(2);

  bool alterou = false;
  for (int i = 0; i < colunas; ++i) {
    if (!cab.FindField(QString::fromLatin1(kValoresCabecalho[i]))) continue;
    if (!Igual(Num(cab, kValoresCabecalho[i]), acumulado[i].Valor())) {
      Grava(cab, kValoresCabecalho[i], acumulado[i].Valor());
      alterou = true;
    }
  }

  if (std::fabs(Num(cab, "VLRNOTA") - totalValor) <= 0.01 && std::fabs(Num(cab, "BASEICMS") - totalBaseICMS) <= 0.01 &&
      std::fabs(Num(cab, "VLRICMS") - totalICMS) <= 0.01 && !alterou) {
    // A note that leaves order items for another note counts as changed.
    ValoresAlterados = MaisNotas;
    return;
  }
  ValoresAlterados = true;
  if (Txt(cab, "STATUSNOTA") != QLatin1String("L")) RecalculaTotais();
}

void TdmFaturamento::RecalculaTotais() {
  db::DataSet& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  TdmNumeracaoMotor& motor = DmNumeracao();
  const bool navegando = cab.State() == db::DataSetState::Browse;
  if (!queTGFPAR->Active() || Int(*queTGFPAR, "CODPARC") != Int(cab, "CODPARC")) {
    queTGFPAR->Close();
    queTGFPAR->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(Int(cab, "CODPARC"));
    queTGFPAR->Open();
  }
  const QString ipiIncICMS = Txt(*queTGFPAR, "IPIINCICMS");
  impostos::TDecimal stSomado, total;
  motor.TotalizaNota(cab, ipiIncICMS, false, stSomado, total, Txt(top, "SOMASUBST"));
  motor.CalculaISS(cab);
  motor.CalculaINSS(cab, Txt(*queTGFPAR, "CALCINSS") == QLatin1String("S") &&
                             Txt(top, "TEMFUNRURAL") != QLatin1String("N"));
  motor.CalculaIRFNota(cab);
  motor.CalculaValoresCabecalho(cab, ipiIncICMS, stSomado, total);
  Grava(cab, "VLRNOTA", Arredonda(total.Valor(), 2));
  // A header that was only browsed is written back; one being built is
  // posted by its owner.
  if (navegando && cab.State() == db::DataSetState::Edit) cab.Post();
}

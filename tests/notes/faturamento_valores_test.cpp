#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <functional>

#include "base/servicos/IDmSuvinil.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

const QString kPrecoZero = QString::fromUtf8("Preço de venda não pode ser zero. Produto: 1.");

// An origin order 100 (TOP 10, "P") of partner 5 and the new note 200 (TOP
// 20, "V") with the module's datasets opened on them: the new header and
// items, the origin header and items, both TOP versions.
class FaturamentoValoresTest : public FaturamentoBaseTest {
 protected:
  void TearDown() override {
    fat_.reset();
    RegistroDmSuvinil::Registra({});
    FaturamentoBaseTest::TearDown();
  }
  void Base(const QVariantMap& topDestino = {}, const QVariantMap& topOrigem = {}, const QVariantMap& nova = {}) {
    Parceiro(5);
    for (int p : {1, 2, 3}) Produto(p, {{"FLEX", p == 3 ? "N" : "S"}, {"CODVOL", "UN"}});
    TOP(10, QStringLiteral("P"), topOrigem);
    TOP(20, QStringLiteral("V"), topDestino);
    Nota(100, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 11, 1)}});
    QVariantMap c{{"CODPARC", 5}, {"DTMOV", Dt(2026, 12, 1)}};
    c.insert(nova);
    Nota(200, 20, QStringLiteral("V"), c);
  }
  void Abre() {
    TdmFaturamento& f = Fat();
    auto abre = [](db::Query* q, const char* nome, qint64 v) {
      q->Close();
      q->ParamByName(QString::fromLatin1(nome)).SetAsInteger(v);
      q->Open();
    };
    abre(f.queTGFCAB, "NUNOTA", 200);
    abre(f.queTGFITE, "NUNOTA", 200);
    abre(f.quePesqCAB, "NUNOTA", 100);
    for (auto [q, top] : {std::pair{f.queTOP, 20}, std::pair{f.quePesqTOP, 10}}) {
      q->Close();
      q->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(top);
      q->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(Data(2026, 12, 1));
      q->Open();
    }
    f.queSomaITE->Close();
    f.queSomaITE->SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 100 ORDER BY SEQUENCIA")};
    f.queSomaITE->Open();
  }
  // The new note's item of that sequence made current.
  db::Query& NovoItem(int seq = 1) {
    db::Query& q = *Fat().queTGFITE;
    EXPECT_TRUE(q.Locate({QStringLiteral("SEQUENCIA")}, {seq}));
    return q;
  }
  // Between the cases of a table: the new note's items and links, costs,
  // prices and alternative units removed, both TOPs' price columns set.
  void Limpa(const char* usaCusto = "N", const char* atualPreco = "N", const char* usaCustoOrig = "N") {
    for (const char* sql : {"DELETE FROM TGFVAR", "DELETE FROM TGFITE", "DELETE FROM TGFCUS", "DELETE FROM TGFEXC",
                            "DELETE FROM TGFTAB", "DELETE FROM TGFVOA"})
      Exec(QString::fromLatin1(sql));
    Exec(QStringLiteral("UPDATE TGFTOP SET USARPRECOCUSTO = :U, ATUALPRECOFAT = :A WHERE CODTIPOPER = 20"),
         {{QStringLiteral("U"), {QString::fromLatin1(usaCusto)}}, {QStringLiteral("A"), {QString::fromLatin1(atualPreco)}}});
    Exec(QStringLiteral("UPDATE TGFTOP SET USARPRECOCUSTO = :U WHERE CODTIPOPER = 10"),
         {{QStringLiteral("U"), {QString::fromLatin1(usaCustoOrig)}}});
  }
  static double V(db::DataSet& ds, const char* c) { return ds.FieldByName(QString::fromLatin1(c)).AsFloat(); }
  void Custo(int codProd, double cusRep) {
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", codProd}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", cusRep}});
  }
  void PrecoTabela(int codProd, double preco) {
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", DtHr(2026, 1, 1)}});
    Insere(QStringLiteral("TGFEXC"),
           {{"NUTAB", 1}, {"CODPROD", codProd}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", preco}});
  }
  // A new item of 10 units at 10 with taxes and a 10% discount.
  void ItemComImpostos(const QVariantMap& extra = {}) {
    QVariantMap c{{"PERCDESC", 10},  {"VLRDESC", 10},  {"BASEICMS", 100}, {"VLRICMS", 18},
                  {"BASEIPI", 100},  {"VLRIPI", 5},    {"VLRCUS", 4},     {"CODVOL", "UN"}};
    c.insert(extra);
    Item(200, 1, 1, 10, 10, c);
  }
};

// ---- price rules from the origin ----------------------------------------------------------

// An item of 3 taken from an origin line of 10.00 (cost 2.50) arrives at 3.00
// a unit; the first rule that matches prices it.
TEST_P(FaturamentoValoresTest, PriceFromTheOriginItem) {
  using Prepara = std::function<void(TdmFaturamento&)>;
  struct Caso {
    const char* nome;
    Prepara prepara;
    double unit, tot;
  };
  // A column of the destination TOP changed and its version read again.
  auto topDestino = [](TdmFaturamento& f, const char* coluna, const char* valor) {
    f.Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFTOP SET %1 = :V WHERE CODTIPOPER = 20").arg(QLatin1String(coluna)),
                       {{QStringLiteral("V"), {QString::fromLatin1(valor)}}});
    f.queTOP->Close();
    f.queTOP->Open();
  };
  auto tipMov = [](TdmFaturamento& f, const char* t) {
    f.queTGFCAB->Edit();
    f.queTGFCAB->FieldByName(QStringLiteral("TIPMOV")).SetAsString(QString::fromLatin1(t));
  };
  const Caso casos[] = {
      {"the origin total, unit from it", [](TdmFaturamento&) {}, 3.3333, 10},
      {"coupon rule: total by the unit", [](TdmFaturamento& f) { f.UsaRegraCupomFn = [] { return true; }; }, 3, 9},
      {"individual cost TOP",
       [&](TdmFaturamento& f) {
         tipMov(f, "Q");
         f.Param.TopsCusIndNota = QStringLiteral("5,20");
       },
       2.5, 7.5},
      {"cost TOP not listed",
       [&](TdmFaturamento& f) {
         tipMov(f, "Q");
         f.Param.TopsCusIndNota = QStringLiteral("120");
       },
       3.3333, 10},
      {"embedded ST", [](TdmFaturamento& f) { f.Param.StEmbut = true; }, 4, 9},
      {"embedded ST, purchase",
       [&](TdmFaturamento& f) {
         f.Param.StEmbut = true;
         tipMov(f, "C");
       },
       3.3333, 10},
      {"negotiated value of the recipient",
       [](TdmFaturamento& f) {
         f.OpcoesAtuais.FaturaDestinatario = true;
         f.queSomaITE->Close();
         f.queSomaITE->SQL = QStringList{QStringLiteral("SELECT TGFITE.*, 4.5 AS AD_VLRNEG FROM TGFITE WHERE NUNOTA = 100")};
         f.queSomaITE->Open();
       },
       4.5, 13.5},
      {"IPI embedded by the destination",
       [&](TdmFaturamento& f) { topDestino(f, "IPIEMBUT", "S"); },
       3.0303, 9.09},
      {"shipment by the origin's index",
       [&](TdmFaturamento& f) {
         f.FaturandoRemessa = true;
         topDestino(f, "USARPRECOCUSTO", "Q");
       },
       4, 12},  // 10 + ST 2 + IPI 0.5 - discount 0.5
      {"grain storage", [](TdmFaturamento& f) { f.Dm().OpcionalArmazenagem = true; }, 3, 9},
  };
  Base();
  Produto(4, {{"TEMIPIVENDA", "S"}, {"CODIPI", 1}});
  Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 1}, {"PERCENTUAL", 10}});
  Item(100, 1, 4, 3, 3.3333, {{"VLRTOT", 10}, {"CUSTO", 2.5}, {"VLRSUBST", 2}, {"VLRIPI", 0.5}});
  Item(200, 1, 4, 3, 3, {{"VLRTOT", 9}, {"VLRDESC", 0.5}, {"VLRICMS", 1}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fat_.reset();
    dm->OpcionalArmazenagem = false;
    Exec(QStringLiteral("UPDATE TGFTOP SET IPIEMBUT = 'N', USARPRECOCUSTO = 'N' WHERE CODTIPOPER = 20"));
    Abre();
    TdmFaturamento& f = Fat();
    f.DecimaisValorItemFn = [] { return 4; };
    c.prepara(f);
    db::Query& ite = NovoItem();
    f.PrecoItemOrigem(3);
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.unit);
    EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), c.tot);
    if (f.FaturandoRemessa) EXPECT_EQ(V(ite, "VLRICMS") + V(ite, "VLRDESC"), 0) << "values cleared";
    ite.Cancel();
  }
  dm->OpcionalArmazenagem = false;
}

// Grouped: the sums of the origin lines (10.00 and 5.00 over 3 units, costs
// 2 and 4 over 1 and 2 units) price the item, then its values are the sums'.
TEST_P(FaturamentoValoresTest, PriceFromTheGroupedSums) {
  struct Caso {
    const char* nome;
    std::function<void(TdmFaturamento&)> prepara;
    double unit, tot;
  };
  const Caso casos[] = {
      {"the sum, unit from it", [](TdmFaturamento&) {}, 5, 15},
      {"deposit origin keeps the unit", [](TdmFaturamento& f) { f.OpcoesAtuais.TipoOrigem = QStringLiteral("1"); }, 4,
       15},
      {"average cost",
       [](TdmFaturamento& f) {
         f.queTGFCAB->Edit();
         f.queTGFCAB->FieldByName(QStringLiteral("TIPMOV")).SetAsString(QStringLiteral("Q"));
         f.Param.TopsCusIndNota = QStringLiteral("20");
       },
       3.33, 9.99},
  };
  Base();
  Item(100, 1, 1, 1, 10, {{"CUSTO", 2}, {"VLRDESC", 1.5}});
  Item(100, 2, 1, 2, 2.5, {{"CUSTO", 4}, {"VLRDESC", 0.25}});
  Item(200, 1, 1, 3, 4, {{"VLRTOT", 12}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fat_.reset();
    Abre();
    TdmFaturamento& f = Fat();
    f.queSomaITE2->SQL = QStringList{
        QStringLiteral("SELECT SUM(VLRTOT) AS VLRTOT, SUM(VLRSUBST) AS VLRSUBST, SUM(VLRDESC) AS VLRDESC,"),
        QStringLiteral(" SUM(CUSTO * QTDNEG) / SUM(QTDNEG) AS CUSTOMEDIO FROM TGFITE WHERE NUNOTA = 100")};
    f.queSomaITE2->Open();
    c.prepara(f);
    db::Query& ite = NovoItem();
    f.PrecoItemAgrupado(3);
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.unit);
    EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), c.tot);
    EXPECT_DOUBLE_EQ(V(ite, "VLRDESC"), 1.75) << "the grouped values copied";
    ite.Cancel();
  }
}

// ---- re-pricing ----------------------------------------------------------------------------

// The destination TOP's cost letter or the table price reprices the item: the
// new unit becomes the cost too, the total follows, the taxes are zeroed for
// recomputation, and a kept discount percentage asks for the discount again.
TEST_P(FaturamentoValoresTest, RepricingByCostOrTable) {
  struct Caso {
    const char* nome;
    const char* usaCusto;
    double custo, tabela;  // 0: no row
    bool muda;
    double unit;
    const char* usaCustoOrig = "N";
  };
  const Caso casos[] = {
      {"cost letter R", "R", 7.5, 0, true, 7.5},
      {"table price changed", "N", 0, 12, true, 12},
      {"table price equal", "N", 0, 10, false, 10},
      {"no table version", "N", 0, 0, false, 10},
      {"average of the origins: never", "O", 7.5, 12, false, 10},
      // The order's currency quoted 2 on its date and 3 on the note's.
      {"currency re-expressed", "D", 0, 12, true, 15},
      {"currency converted", "P", 0, 12, true, 30, "D"},
  };
  Base();
  Exec(QStringLiteral("UPDATE TGFCAB SET CODMOEDA = 2 WHERE NUNOTA = 100"));
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 2}, {"DTMOV", Dt(2026, 11, 1)}, {"COTACAO", 2}});
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 2}, {"DTMOV", Dt(2026, 12, 1)}, {"COTACAO", 3}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpa(c.usaCusto, "N", c.usaCustoOrig);
    if (c.custo) Custo(1, c.custo);
    if (c.tabela) PrecoTabela(1, c.tabela);
    ItemComImpostos();
    Abre();
    db::Query& ite = NovoItem();
    bool recalc = true;
    EXPECT_EQ(Fat().AtualizaPrecoItem(recalc), c.muda);
    EXPECT_EQ(recalc, c.muda);
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.unit);
    EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), c.unit * 10);
    EXPECT_DOUBLE_EQ(V(ite, "VLRCUS"), c.muda ? c.unit : 4.0);
    EXPECT_DOUBLE_EQ(V(ite, "PERCDESC"), 10.0);
    for (const char* imposto : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI"})
      EXPECT_EQ(V(ite, imposto) == 0, c.muda) << imposto;
    ite.Cancel();
  }
}

// A zero table price is refused under ACEITARUNITZERO "N", except the optical
// shop's own-frame product and with DTVALRECPRECO on; an indemnity item whose
// discount is its whole value is not repriced at all.
TEST_P(FaturamentoValoresTest, ZeroPriceAndIndemnity) {
  ParamLogico(QStringLiteral("ACEITARUNITZERO"), "N");
  ParamInteiro(QStringLiteral("CODPRODARMCLI"), 1);
  Base();
  ItemComImpostos({{"USOPROD", "D"}, {"VLRDESC", 100}});
  Abre();
  NovoItem();
  bool recalc = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().AtualizaPrecoItem(recalc); }), kPrecoZero);
  Fat().ModuloOtica = true;
  EXPECT_FALSE(Fat().AtualizaPrecoItem(recalc));
  Fat().ModuloOtica = false;
  Fat().Param.DtValRecPreco = true;
  EXPECT_FALSE(Fat().AtualizaPrecoItem(recalc));
  Fat().Param.DtValRecPreco = false;
  ParamComerciais.DescIndeniz = true;
  EXPECT_FALSE(Fat().AtualizaPrecoItem(recalc)) << "the discount equals the total";
  ParamComerciais.DescIndeniz = false;
}

// The negotiation type's rate moves the table price (5 % up: 12.00 to
// 12.60); the item keeps its discount percentage.
TEST_P(FaturamentoValoresTest, NegotiationTypeRate) {
  Base({}, {}, {{"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2026, 1, 1)}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2026, 1, 1)}, {"DESCRTIPVENDA", "PRAZO"},
                                    {"TIPTAXA", "U"}, {"TIPJURO", "I"}, {"TAXAJURO", 0}});
  Insere(QStringLiteral("TGFTAX"), {{"CODTIPVENDA", 5}, {"CODPROD", 1}, {"TAXAJURO", 5}});
  PrecoTabela(1, 12);
  ItemComImpostos();
  Abre();
  db::Query& ite = NovoItem();
  bool recalc = false;
  EXPECT_TRUE(Fat().AtualizaPrecoItem(recalc));
  EXPECT_TRUE(recalc);
  EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), 12.6);
  EXPECT_DOUBLE_EQ(V(ite, "VLRCUS"), 12.6);
  EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), 126);
  EXPECT_DOUBLE_EQ(V(ite, "PERCDESC"), 10);
}

class TintasFalsas : public TdmSuvinil {
 public:
  using TdmSuvinil::TdmSuvinil;
  bool ProdutoTemFormula(int codProd, const QString& controle) override { return controle == QLatin1String("COR1"); }
  double PrecoFormula(int, const QString&, double quantidade, const QString& dm, const QString& codVol) override {
    chamadas << QStringLiteral("%1 %2 %3").arg(quantidade).arg(dm, codVol);
    return 2.5;
  }
  static inline QStringList chamadas;
};

// A tinted paint sold in an alternative unit: the formula priced for the
// unit's quantity, multiplied back for "D", divided for "M"; without an
// alternative unit, the formula for one unit.
TEST_P(FaturamentoValoresTest, TintedPaintByFormula) {
  struct Caso {
    const char* voa;  // nullptr: no alternative unit
    double preco;
    const char* chamada;
  };
  const Caso casos[] = {{"D", 10, "4 D GL"}, {"M", 0.625, "4 M GL"}, {nullptr, 2.5, "1 M GL"}};
  RegistroDmSuvinil::Registra([] { return new TintasFalsas(QCoreApplication::instance()); });
  Base();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.voa ? c.voa : "none");
    TintasFalsas::chamadas.clear();
    Limpa();
    if (c.voa)
      Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "GL"}, {"CONTROLE", " "}, {"QUANTIDADE", 4},
                                        {"DIVIDEMULTIPLICA", c.voa}, {"MULTIPVLR", 1}, {"ATIVO", "S"}});
    Item(200, 1, 1, 2, 1, {{"CONTROLE", "COR1"}, {"CODVOL", "GL"}});
    Abre();
    Fat().DecimaisValorItemFn = [] { return 4; };
    db::Query& ite = NovoItem();
    bool recalc = false;
    EXPECT_TRUE(Fat().AtualizaPrecoItem(recalc));
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.preco);
    EXPECT_EQ(TintasFalsas::chamadas, QStringList{QString::fromLatin1(c.chamada)});
    ite.Cancel();
  }
}

// The unit value of a two-place product (10.00 over 3 units) keeps the
// product's places in its own unit and in an alternative unit, unless the
// installation sets the places of alternative units (DV_DECVLRUNALT).
TEST_P(FaturamentoValoresTest, UnitValuePlacesOfAnAlternativeUnit) {
  struct Caso {
    const char* codVol;
    int casasUnidAlt;  // 0: not set
    int casas;
    double unit;
  };
  const Caso casos[] = {{"UN", 0, 2, 3.33}, {"CX", 0, 2, 3.33}, {"UN", 4, 2, 3.33}, {"CX", 4, 4, 3.3333}};
  Base();
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.codVol)).arg(c.casasUnidAlt).toStdString());
    fat_.reset();
    Limpa();
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DV_DECVLRUNALT'"));
    if (c.casasUnidAlt != 0) ParamInteiro(QStringLiteral("DV_DECVLRUNALT"), c.casasUnidAlt);
    CarregarParamComerciais(true);
    Item(100, 1, 1, 3, 3.3333, {{"VLRTOT", 10}, {"CODVOL", QString::fromLatin1(c.codVol)}});
    Item(200, 1, 1, 3, 3, {{"VLRTOT", 9}, {"CODVOL", QString::fromLatin1(c.codVol)}});
    Abre();
    db::Query& ite = NovoItem();
    EXPECT_EQ(Fat().DecimaisValorItem(), c.casas);
    Fat().PrecoItemOrigem(3);
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.unit);
    EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), 10);
    ite.Cancel();
  }
}

// ---- price update of the transfer ------------------------------------------------------------

// A cost-price TOP billed from a table-price order takes the cost on every
// database kind; ATUALPRECOFAT reprices (with DTVALRECPRECO only after the
// order's validity).
TEST_P(FaturamentoValoresTest, PriceUpdateOfTheTransfer) {
  struct Caso {
    const char* nome;
    const char* usaCusto;
    const char* atualPreco;
    const char* usaCustoOrig;
    bool dtValRec;
    int dtVal;  // day of December the order is valid until
    double unit;
    bool brinde = false;  // the destination is the gift TOP
  };
  const Caso casos[] = {
      {"cost pair P -> R", "R", "N", "P", false, 30, 7.5},
      {"same letter: kept", "P", "N", "P", false, 30, 10},
      {"ATUALPRECOFAT", "N", "S", "N", false, 30, 12},
      {"ATUALPRECOFAT after validity", "N", "S", "N", true, 0, 12},
      {"ATUALPRECOFAT, still valid", "N", "S", "N", true, 5, 10},
      {"no update", "N", "N", "N", false, 30, 10},
      {"gift TOP: fixed table price, validity aside", "P", "S", "N", true, 5, 12, true},
      {"gift TOP without ATUALPRECOFAT", "P", "N", "N", false, 30, 10, true},
  };
  Base();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpa(c.usaCusto, c.atualPreco, c.usaCustoOrig);
    Exec(QStringLiteral("UPDATE TGFCAB SET DTVAL = :D WHERE NUNOTA = 100"),
         {{QStringLiteral("D"), {c.dtVal ? Dt(2026, 12, c.dtVal) : Dt(2026, 11, 30)}}});
    Custo(1, 7.5);
    PrecoTabela(1, 12);
    ItemComImpostos();
    Abre();
    Fat().Param.DtValRecPreco = c.dtValRec;
    Fat().Param.TopBrinde = c.brinde ? 20 : 0;
    db::Query& ite = NovoItem();
    bool recalc = false;
    Fat().AtualizaPrecoTransferencia(recalc);
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), c.unit);
    EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), c.unit * 10);
    EXPECT_EQ(V(ite, "VLRICMS") == 0, c.unit != 10);
    ite.Cancel();
  }
  // The cost pair with no cost and ACEITARUNITZERO "N" is refused.
  Limpa("R", "N", "P");
  ItemComImpostos();
  Abre();
  NovoItem();
  Fat().Param.AceitarUnitZero = false;
  bool recalc = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().AtualizaPrecoTransferencia(recalc); }), kPrecoZero);
}

// The flexible-price sums over the origin items, and the discount they spread:
// D = 20 (item 3 is a gift), S = 5, B = 200 (product 3 is not flexible);
// D - S = 15 goes out by base value, the surcharges give back min(D, S).
TEST_P(FaturamentoValoresTest, FlexibleDiscount) {
  ParamLogico(QStringLiteral("DESCFLEXPENOTA"), "S");
  Base();
  Item(100, 1, 1, 10, 8, {{"PRECOBASE", 10}, {"VLRACRESCDESC", -20}});
  Item(100, 2, 2, 20, 5.25, {{"PRECOBASE", 5}, {"VLRACRESCDESC", 5}});
  Item(100, 3, 3, 1, 4, {{"PRECOBASE", 7}, {"VLRACRESCDESC", -3}, {"USOPROD", "B"}});
  Item(200, 1, 1, 10, 8, {{"PRECOBASE", 10}, {"VLRACRESCDESC", -20}, {"VLRICMS", 9}});
  Item(200, 2, 2, 20, 5.25, {{"PRECOBASE", 5}, {"VLRACRESCDESC", 5}, {"VLRICMS", 9}});
  Abre();
  TdmFaturamento& f = Fat();
  f.SomaValoresFlex(f.FlexD, f.FlexS, f.FlexB);
  EXPECT_DOUBLE_EQ(f.FlexD, 20);
  EXPECT_DOUBLE_EQ(f.FlexS, 5);
  EXPECT_DOUBLE_EQ(f.FlexB, 200);

  bool recalc = false;
  db::Query& ite = NovoItem(1);
  f.queSomaITE->First();
  f.AtualizaPrecoTransferencia(recalc);
  EXPECT_DOUBLE_EQ(V(ite, "VLRDESC"), 7.5);  // 100 / 200 x 15
  EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), 10);
  EXPECT_DOUBLE_EQ(V(ite, "VLRTOT"), 100);
  EXPECT_DOUBLE_EQ(V(ite, "PERCDESC"), 7.5);
  EXPECT_DOUBLE_EQ(V(ite, "VLRICMS"), 0);
  ite.Post();

  NovoItem(2);
  f.queSomaITE->Next();
  f.AtualizaPrecoTransferencia(recalc);
  EXPECT_DOUBLE_EQ(V(ite, "VLRDESC"), 12.5);  // 5 x 5 / 5 + 100 / 200 x 15
  EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), 5.25);
  EXPECT_DOUBLE_EQ(V(ite, "PERCDESC"), 11.9);
  ite.Cancel();

  // With D = 0 nothing is touched; the sums are 0 off a sale or on a bonus TOP.
  f.FlexD = 0;
  f.AtualizaPrecoTransferencia(recalc);
  EXPECT_DOUBLE_EQ(V(ite, "VLRDESC"), 0);
  EXPECT_DOUBLE_EQ(V(ite, "VLRICMS"), 9);
  f.Param.DescFlexPeNota = false;
  double d = 1, s = 1, b = 1;
  f.SomaValoresFlex(d, s, b);
  EXPECT_EQ(d + s + b, 0);
}

// ---- scaled values -------------------------------------------------------------------------

// Billing 4 of 10 scales the eleven values by 0.4 to 2 places; with
// DESCINDENIZ only the positive ones; nothing when either quantity is 0.
TEST_P(FaturamentoValoresTest, ScaledToTheBilledQuantity) {
  const char* campos[] = {"VLRDESC",  "BASEIPI",      "VLRIPI",    "BASEICMS",      "VLRICMS",    "BASESUBSTIT",
                          "VLRSUBST", "VLRDESCBONIF", "VLRREPRED", "VLRACRESCDESC", "VLRRETENCAO"};
  struct Caso {
    bool indeniz;
    double faturada, origem;
    double pos, neg;  // results of 10.01 and -5
  };
  const Caso casos[] = {{false, 4, 10, 4.0, -2.0}, {true, 4, 10, 4.0, -5.0}, {false, 0, 10, 10.01, -5.0},
                        {false, 4, 0, 10.01, -5.0}};
  Base();
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2/%3").arg(c.indeniz).arg(c.faturada).arg(c.origem).toStdString());
    Limpa();
    QVariantMap v;
    for (const char* campo : campos) v.insert(QString::fromLatin1(campo), 10.01);
    v.insert(QStringLiteral("VLRACRESCDESC"), -5);
    Item(200, 1, 1, 10, 10, v);
    Abre();
    ParamComerciais.DescIndeniz = c.indeniz;
    db::Query& ite = NovoItem();
    Fat().ProporcionalizaValores(c.faturada, c.origem);
    for (const char* campo : campos)
      EXPECT_DOUBLE_EQ(V(ite, campo), QLatin1String(campo) == QLatin1String("VLRACRESCDESC") ? c.neg : c.pos)
          << campo;
    EXPECT_DOUBLE_EQ(V(ite, "VLRUNIT"), 10) << "the unit price is kept";
    ParamComerciais.DescIndeniz = false;
    ite.Cancel();
  }
}

// ---- header values -------------------------------------------------------------------------

// The order (items 100 + 300, freight 20, discount 8, insurance 3) billed in
// part passes its header values by the value served, not by quantity; the
// extra and indemnity discounts join the discount total.
TEST_P(FaturamentoValoresTest, HeaderValuesByValueServed) {
  struct Caso {
    const char* nome;
    double qtd1, qtd2;  // served of each order item
    double extra, indeniz;
    double frete, desc, seg;
  };
  const Caso casos[] = {
      {"whole", 10, 10, 0, 0, 20, 8, 3},
      {"half the quantity, a quarter of the value", 10, 0, 0, 0, 5, 2, 0.75},
      {"half the value", 10, 10.0 / 3, 0, 0, 10, 4, 1.5},
      {"extra and indemnity discounts", 10, 10, 1.25, 0.5, 20, 9.75, 3},
  };
  Base({}, {}, {{"STATUSNOTA", "L"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 20, VLRDESCTOT = 8, VLRSEG = 3 WHERE NUNOTA = 100"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Limpa();
    Item(100, 1, 1, 10, 10);
    Item(100, 2, 2, 10, 30);
    int seq = 0;
    for (auto [qtd, orig, unit] : {std::tuple{c.qtd1, 1, 10.0}, std::tuple{c.qtd2, 2, 30.0}}) {
      if (qtd == 0) continue;
      Item(200, ++seq, orig, qtd, unit);
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 200}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 100},
                                        {"SEQUENCIAORIG", orig}, {"QTDATENDIDA", qtd}, {"STATUSNOTA", "A"}});
    }
    Abre();
    TdmFaturamento& f = Fat();
    f.SomaDescIndeniz = c.indeniz;
    f.CalcularDescPeDaNota(c.extra, 0, 0, 0);
    db::Query& cab = *f.queTGFCAB;
    EXPECT_DOUBLE_EQ(V(cab, "VLRFRETE"), c.frete);
    EXPECT_DOUBLE_EQ(V(cab, "VLRDESCTOT"), c.desc);
    EXPECT_DOUBLE_EQ(V(cab, "VLRSEG"), c.seg);
    EXPECT_TRUE(f.ValoresAlterados);
    cab.Cancel();
  }
}

// A note serving several orders takes each order's header values by the
// value it serves of that order; an order whose header is gone gives none.
TEST_P(FaturamentoValoresTest, HeaderValuesOfSeveralOrders) {
  Base({}, {}, {{"STATUSNOTA", "L"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 20, VLRSEG = 3 WHERE NUNOTA = 100"));
  Nota(101, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"VLRFRETE", 10}, {"VLRSEG", 1}});
  Item(100, 1, 1, 10, 10);
  Item(101, 1, 2, 10, 10);
  Item(102, 1, 2, 10, 10);  // an order without its header
  int seq = 0;
  for (auto [origem, qtd] : {std::pair{100, 10.0}, std::pair{101, 5.0}, std::pair{102, 10.0}}) {
    Item(200, ++seq, origem == 100 ? 1 : 2, qtd, 10);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 200}, {"SEQUENCIA", seq}, {"NUNOTAORIG", origem},
                                      {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", qtd}, {"STATUSNOTA", "A"}});
  }
  Abre();
  TdmFaturamento& f = Fat();
  f.CalcularDescPeDaNota(0, 0, 0, 0);
  db::Query& cab = *f.queTGFCAB;
  EXPECT_DOUBLE_EQ(V(cab, "VLRFRETE"), 25);
  EXPECT_DOUBLE_EQ(V(cab, "VLRSEG"), 3.5);
  cab.Cancel();
}

// A note equal to its order in values and totals keeps the values-changed
// mark clear (the origin titles are copied) unless more notes follow; any
// difference sets it.
TEST_P(FaturamentoValoresTest, ValuesChangedMark) {
  struct Caso {
    bool maisNotas;
    double vlrNota;
    bool alterado;
  };
  Base({}, {}, {{"STATUSNOTA", "L"}, {"VLRFRETE", 20}, {"VLRDESCTOT", 8}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 20, VLRDESCTOT = 8 WHERE NUNOTA = 100"));
  for (const Caso& c : {Caso{false, 112, false}, Caso{true, 112, true}, Caso{false, 112.02, true}}) {
    SCOPED_TRACE(c.vlrNota);
    Limpa();
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = :V WHERE NUNOTA = 200"), {{QStringLiteral("V"), {c.vlrNota}}});
    Item(100, 1, 1, 10, 10);
    Item(200, 1, 1, 10, 10);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100},
                                      {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", 10}, {"STATUSNOTA", "A"}});
    Abre();
    TdmFaturamento& f = Fat();
    f.MaisNotas = c.maisNotas;
    f.ValoresAlterados = !c.alterado;
    f.CalcularDescPeDaNota(0, 0, 0, 112);
    EXPECT_EQ(f.ValoresAlterados, c.alterado);
    f.queTGFCAB->Cancel();
  }
}

// An open note's totals (items 100, freight 20 charged, discount 8) are
// recomputed through the note engine after its header values change.
TEST_P(FaturamentoValoresTest, TotalsRecomputed) {
  Base({}, {}, {{"TIPFRETE", "S"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 20, VLRDESCTOT = 8 WHERE NUNOTA = 100"));
  Item(100, 1, 1, 10, 10);
  Item(200, 1, 1, 10, 10);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 10}, {"STATUSNOTA", "A"}});
  Motor();
  Abre();
  TdmFaturamento& f = Fat();
  f.CalcularDescPeDaNota(0, 0, 0, 100);
  EXPECT_TRUE(f.ValoresAlterados);
  EXPECT_DOUBLE_EQ(V(*f.queTGFCAB, "VLRNOTA"), 112);
}

}  // namespace

DV_DB_TEST_SUITE(FaturamentoValoresTest);

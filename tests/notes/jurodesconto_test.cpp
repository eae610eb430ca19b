#include <gtest/gtest.h>

#include <vector>

#include "base/DmTSI.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "platform/db/Catalogue.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

QString JurosU(const char* s) { return QString::fromUtf8(s); }

// One item of a case: product (DECVLR, DESCMAX), quantity, unit price, and
// the columns that decide whether it takes part.
struct JurosItem {
  double qtd = 1, unit = 0;
  int decVlr = 2;
  double descMax = 0;
  QVariantMap extra;
};

class JurosDistribuicaoTest : public MotorNotasTest {
 protected:
  static constexpr qint64 kNota = 900;

  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(100, QStringLiteral("V"));
  }

  // A note with one product per item (product 1000 + sequence).
  void NotaCom(const std::vector<JurosItem>& itens, const QVariantMap& cab = {}) {
    Nota(kNota, 100, QStringLiteral("V"), cab);
    int seq = 0;
    for (const JurosItem& it : itens) {
      ++seq;
      Produto(1000 + seq, {{"DECVLR", it.decVlr}, {"DESCMAX", it.descMax}});
      Item(kNota, seq, 1000 + seq, it.qtd, it.unit, it.extra);
    }
  }
  double Ite(int seq, const char* coluna) {
    return Valor(QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFITE WHERE NUNOTA = %2 AND SEQUENCIA = %3")
                     .arg(QLatin1String(coluna))
                     .arg(kNota)
                     .arg(seq))
        .toDouble();
  }
  double Cab(const char* coluna) {
    return Valor(QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFCAB WHERE NUNOTA = %2").arg(QLatin1String(coluna)).arg(kNota))
        .toDouble();
  }
  double SomaDesc() {
    return Valor(QStringLiteral("SELECT SUM(COALESCE(VLRDESC, 0)) FROM TGFITE WHERE NUNOTA = %1").arg(kNota)).toDouble();
  }
  void Vinculo(int seq, int seqOrig) {
    Insere(QStringLiteral("TGFVAR"),
           {{"NUNOTA", kNota}, {"SEQUENCIA", seq}, {"NUNOTAORIG", kNota}, {"SEQUENCIAORIG", seqOrig}});
  }
};

// ---- interest --------------------------------------------------------------------------

struct JurosCasoJuro {
  const char* nome;
  std::vector<JurosItem> itens;
  double juro, desconto;
  std::vector<double> totais, unitarios;
};

// The factor raises every taking item; the rounding rest lands on the
// greatest item (unit price to its product's decimals); a value-only item
// (quantity 0) follows the factor with its unit price kept; services and
// items of a promotion stay out.
TEST_P(JurosDistribuicaoTest, JuroDobradoNosPrecos) {
  const std::vector<JurosCasoJuro> casos{
      {"juro sobre 30 e 70", {{1, 30}, {1, 70}}, 10, 0, {33, 77}, {33, 77}},
      {"desconto abate", {{1, 30}, {1, 70}}, 0, 5, {28.5, 66.5}, {28.5, 66.5}},
      {"resto no maior, 2 casas", {{3, 3}, {1, 1}}, 0.05, 0, {9.04, 1.01}, {3.01, 1.01}},
      {"resto no primeiro dos maiores", {{3, 3}, {3, 3}}, 0.05, 0, {9.02, 9.03}, {3.01, 3.01}},
      {"resto no maior, 4 casas", {{3, 3, 4}, {1, 1, 4}}, 0.05, 0, {9.04, 1.01}, {3.0117, 1.005}},
      {"quantidade zero", {{0, 0, 2, 0, {{"VLRTOT", 10}, {"VLRUNIT", 5}}}, {2, 45}}, 10, 0, {11, 99}, {5, 49.5}},
      {"servico e promocao fora",
       {{1, 30}, {1, 70}, {1, 50, 2, 0, {{"USOPROD", "S"}, {"VLRDESC", 1}}}, {1, 40, 2, 0, {{"CODPROMO", 7}}}},
       10, 0, {33, 77, 50, 40}, {33, 77, 50, 40}},
  };
  for (const JurosCasoJuro& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    NotaCom(c.itens, {{"VLRJURO", c.juro}});
    TDMJuroDesconto jd(*dm);
    jd.DistribuiJuro(kNota, c.desconto);
    for (int i = 0; i < static_cast<int>(c.totais.size()); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_NEAR(Ite(i + 1, "VLRTOT"), c.totais[i], 1e-9);
      EXPECT_NEAR(Ite(i + 1, "VLRUNIT"), c.unitarios[i], 1e-9);
    }
    EXPECT_EQ(Cab("VLRJURO"), 0);
  }
}

// A taking item with a discount refuses the spread before anything is
// written; without interest and discount nothing happens.
TEST_P(JurosDistribuicaoTest, JuroRecusadoComDescontoNoItem) {
  NotaCom({{1, 30}, {1, 70, 2, 0, {{"VLRDESC", 2}}}}, {{"VLRJURO", 10}});
  TDMJuroDesconto jd(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { jd.DistribuiJuro(kNota, 0); }),
            JurosU("Distribuição de Juros/Desconto é imcomptível com Desconto por item."));
  EXPECT_EQ(Ite(1, "VLRTOT"), 30);
  EXPECT_EQ(Cab("VLRJURO"), 10);

  Exec(QStringLiteral("UPDATE TGFCAB SET VLRJURO = 0"));
  jd.DistribuiJuro(kNota, 0);
  EXPECT_EQ(Ite(1, "VLRTOT"), 30);
}

// ---- discount within the maximum discounts ---------------------------------------------

// Room per item: DESCMAX over the cost base (quantity x VLRCUS) or over the
// total, less what it lost already. Shares follow the room, the rest goes to
// the item with most room (the first of equals).
TEST_P(JurosDistribuicaoTest, DescontoDentroDoMaximo) {
  NotaCom({{2, 50, 2, 10},                                         // room 10
           {1, 30, 2, 20, {{"VLRCUS", 25}}},                       // 20% of 25 = 5, plus 5 above cost: 10
           {1, 40, 2, 5.5, {{"VLRDESC", 1}}},                      // 2.20 less 1: 1.20
           {1, 20, 2, 0}},                                         // no room
          {{"VLRDESCTOT", 7.07}, {"PERCDESC", 3}, {"VLRINDENIZ", 2.5}});
  TDMJuroDesconto jd(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { jd.DistribuiDesconto(kNota, false, 21.21); }),
            JurosU("Não temos produtos que permitam o rateio do desconto.\rDesconto Disponível:21,2"));
  EXPECT_EQ(SomaDesc(), 1);
  EXPECT_EQ(Cab("VLRDESCTOT"), 7.07);

  jd.DistribuiDesconto(kNota, false, 7.07);
  EXPECT_NEAR(Ite(1, "VLRDESC"), 3.34, 1e-9);
  EXPECT_NEAR(Ite(2, "VLRDESC"), 3.33, 1e-9);
  EXPECT_NEAR(Ite(3, "VLRDESC"), 1.40, 1e-9);
  EXPECT_EQ(Ite(4, "VLRDESC"), 0);
  EXPECT_NEAR(Ite(1, "PERCDESC"), 3.34, 1e-9);
  EXPECT_NEAR(Ite(2, "PERCDESC"), 11.1, 1e-9);
  EXPECT_NEAR(Ite(3, "PERCDESC"), 3.5, 1e-9);
  EXPECT_EQ(Cab("VLRDESCTOT"), 0);
  EXPECT_EQ(Cab("PERCDESC"), 0);
  EXPECT_EQ(Cab("VLRINDENIZDIST"), 2.5);
}

// The shares take the product's DECVLR places, or 2 with the caller's flag
// or DECDESC2.
TEST_P(JurosDistribuicaoTest, CasasDoDesconto) {
  struct Caso {
    const char* nome;
    bool flag, decDesc2;
    double a, b;
  };
  for (const Caso& c : {Caso{"decimais do produto", false, false, 0.334, 0.667},
                        Caso{"flag do chamador", true, false, 0.33, 0.67},
                        Caso{"DECDESC2", false, true, 0.33, 0.67}}) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DECDESC2'"));
    if (c.decDesc2) ParamLogico(QStringLiteral("DECDESC2"), "S");
    NotaCom({{1, 100, 3, 10}, {1, 200, 3, 10}});
    TDMJuroDesconto jd(*dm);
    jd.DistribuiDesconto(kNota, c.flag, 1.001);
    EXPECT_NEAR(Ite(1, "VLRDESC"), c.a, 1e-9);
    EXPECT_NEAR(Ite(2, "VLRDESC"), c.b, 1e-9);
  }
}

// DESCBASEPENOTA: only items of a product whose DESCMAX reaches it, sold at
// cost, without discount and not marked by AD_TEMDESCPROM take part.
TEST_P(JurosDistribuicaoTest, DescontoSoNoPrecoDeCusto) {
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD COLUMN AD_TEMDESCPROM CHAR(1)"));
  dm->dba.Catalog().Invalidate();
  Parametro(QStringLiteral("DESCBASEPENOTA"), {{QStringLiteral("NUMDEC"), 10}});
  NotaCom({{1, 10, 2, 15, {{"VLRCUS", 10}}},                                 // takes part
           {1, 10, 2, 5, {{"VLRCUS", 10}}},                                  // DESCMAX below 10
           {1, 12, 2, 15, {{"VLRCUS", 10}}},                                 // above cost
           {1, 10, 2, 15, {{"VLRCUS", 10}, {"AD_TEMDESCPROM", "S"}}},        // promotion mark
           {1, 10, 2, 15, {{"VLRCUS", 10}, {"AD_TEMDESCPROM", "N"}}}});      // takes part
  TDMJuroDesconto jd(*dm);
  EXPECT_TRUE(jd.Param.ColunaTemDescProm);
  jd.DistribuiDesconto(kNota, false, 2);
  EXPECT_EQ(Ite(1, "VLRDESC"), 1);
  EXPECT_EQ(Ite(5, "VLRDESC"), 1);
  EXPECT_EQ(SomaDesc(), 2);
}

// ---- the header's total discount -------------------------------------------------------

// Spread over the net values; the rounding rest lands on the item with the
// greatest net value, not merely the last. DESCTOTPROMO leaves promotion
// items out.
TEST_P(JurosDistribuicaoTest, DescontoTotalProporcional) {
  struct Caso {
    const char* nome;
    bool descTotPromo;
    std::vector<double> esperado;
  };
  for (const Caso& c : {Caso{"promocao participa", false, {0.25, 0.26, 0.25, 0.24}},
                        Caso{"promocao fora", true, {0.33, 0.34, 0.33, 0}}}) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DESCTOTPROMO'"));
    if (c.descTotPromo) ParamLogico(QStringLiteral("DESCTOTPROMO"), "S");
    NotaCom({{1, 10}, {1, 12.01, 2, 0, {{"VLRDESC", 2}}}, {1, 10}, {1, 9.5, 2, 0, {{"NUPROMOCAO", 4}}}},
            {{"VLRDESCTOT", 1}, {"VLRINDENIZ", 1.5}});
    TDMJuroDesconto jd(*dm);
    jd.DistribuiDescontoTotal(kNota);
    EXPECT_NEAR(Ite(1, "VLRDESC"), c.esperado[0], 1e-9);
    EXPECT_NEAR(Ite(2, "VLRDESC"), 2 + c.esperado[1], 1e-9);
    EXPECT_NEAR(Ite(3, "VLRDESC"), c.esperado[2], 1e-9);
    EXPECT_NEAR(Ite(4, "VLRDESC"), c.esperado[3], 1e-9);
    EXPECT_NEAR(SomaDesc(), 3, 1e-9);
    EXPECT_NEAR(Ite(1, "PERCDESC"), c.esperado[0] * 10, 1e-9);
    EXPECT_EQ(Cab("VLRDESCTOT"), 0);
    EXPECT_EQ(Cab("VLRINDENIZDIST"), 1.5);
  }
}

// More discount than the items' net values: refused with the available sum,
// nothing written; an item whose discount passed its total has no room.
TEST_P(JurosDistribuicaoTest, DescontoTotalAcimaDoDisponivel) {
  NotaCom({{1, 10}, {1, 20.5}, {1, 5, 2, 0, {{"VLRDESC", 6}}}}, {{"VLRDESCTOT", 31}});
  TDMJuroDesconto jd(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { jd.DistribuiDescontoTotal(kNota); }),
            JurosU("Não temos produtos que permitam o rateio do desconto.\rDesconto Disponível:30,5"));
  EXPECT_EQ(SomaDesc(), 6);
  EXPECT_EQ(Cab("VLRDESCTOT"), 31);
}

// ---- kits ------------------------------------------------------------------------------

// A kit item (seq 1) with two components (use "D", by cost 30 and 70).
// Outside kit mode the kit takes the discount and spreads it over its
// components; in kit mode the components take it and the kit carries their
// sum with its percentage.
TEST_P(JurosDistribuicaoTest, DescontoDeKits) {
  for (bool modoKit : {false, true}) {
    SCOPED_TRACE(modoKit);
    Exec(QStringLiteral("DELETE FROM TGFVAR"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    NotaCom({{1, 200, 2, 0, {{"USOPROD", "V"}}},
             {1, 30, 2, 0, {{"USOPROD", "D"}, {"VLRCUS", 30}}},
             {1, 70, 2, 0, {{"USOPROD", "D"}, {"VLRCUS", 70}}}},
            {{"VLRDESCTOT", 10}});
    Vinculo(2, 1);
    Vinculo(3, 1);
    TDMJuroDesconto jd(*dm);
    if (modoKit) jd.PreparaKit(kNota);
    jd.DistribuiDescontoTotal(kNota);
    EXPECT_NEAR(Ite(1, "VLRDESC"), 10, 1e-9);
    EXPECT_NEAR(Ite(1, "PERCDESC"), 5, 1e-9);
    EXPECT_NEAR(Ite(2, "VLRDESC"), 3, 1e-9);
    EXPECT_NEAR(Ite(3, "VLRDESC"), 7, 1e-9);
    // Outside kit mode the kit module also spread the kit's price.
    EXPECT_NEAR(Ite(3, "VLRTOT"), modoKit ? 70 : 140, 1e-9);
  }
}

// ---- fiscal coupon, per reduced ICMS rate ----------------------------------------------

struct JurosCasoAliquota {
  const char* nome;
  double descTot, vlrNota;
  std::vector<JurosItem> itens;
  std::vector<double> descontos, percentuais;
};

// Each rate group takes its truncated share of the note's percentage, the
// greatest group the rest; inside a group the items take the group's rate
// over their net value and every changed item its percentage; the largest
// item takes the group's rest and keeps the percentage of its own share
// (0.33 of 3.34 is 9.88 %, though it ends with 0.34).
TEST_P(JurosDistribuicaoTest, CupomPorAliquota) {
  const std::vector<JurosCasoAliquota> casos{
      {"1,00 numa aliquota",
       1, 9,
       {{1, 3.34, 2, 0, {{"ALIQICMSRED", 18}}}, {1, 3.33, 2, 0, {{"ALIQICMSRED", 18}}},
        {1, 3.33, 2, 0, {{"ALIQICMSRED", 18}}}},
       {0.34, 0.33, 0.33},
       {9.88, 9.91, 9.91}},
      {"item ja com desconto",
       20, 180,
       {{1, 40, 2, 0, {{"ALIQICMSRED", 7}}}, {1, 70, 2, 0, {{"ALIQICMSRED", 12}, {"VLRDESC", 10}}},
        {1, 100, 2, 0, {{"ALIQICMSRED", 12}}}},
       {4, 16, 10},
       {10, 22.86, 10}},
      {"resto entre grupos",
       1, 2,
       {{1, 1}, {2, 1, 2, 0, {{"ALIQICMSRED", 4.8}}}},
       {0.33, 0.67},
       {33, 33.5}},
  };
  for (const JurosCasoAliquota& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    NotaCom(c.itens, {{"VLRDESCTOT", c.descTot}, {"VLRNOTA", c.vlrNota}});
    TDMJuroDesconto jd(*dm);
    const double antes = SomaDesc();
    jd.DistribuiDescontoPorAliquota(kNota);
    for (int i = 0; i < static_cast<int>(c.descontos.size()); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_NEAR(Ite(i + 1, "VLRDESC"), c.descontos[i], 1e-9);
      EXPECT_NEAR(Ite(i + 1, "PERCDESC"), c.percentuais[i], 1e-9);
    }
    EXPECT_NEAR(SomaDesc() - antes, c.descTot, 1e-9);
    EXPECT_EQ(Cab("VLRDESCTOT"), 0);
  }
}

// ---- transactions ----------------------------------------------------------------------

// Inside the caller's transaction the spread leaves it open (a rollback
// undoes it); outside one it commits its own.
TEST_P(JurosDistribuicaoTest, TransacaoDoChamador) {
  db::TransactionTicket tx;
  NotaCom({{1, 30}, {1, 70}}, {{"VLRJURO", 10}});
  TDMJuroDesconto jd(*dm);
  tx = dm->dba.StartTransaction();
  jd.DistribuiJuro(kNota, 0);
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tx);
  EXPECT_EQ(Ite(1, "VLRTOT"), 30);
  EXPECT_EQ(Cab("VLRJURO"), 10);

  jd.DistribuiJuro(kNota, 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Ite(1, "VLRTOT"), 33);
}

DV_DB_TEST_SUITE(JurosDistribuicaoTest);

}  // namespace

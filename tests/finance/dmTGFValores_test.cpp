// The amounts of a title that printing and the taxes read from the finance
// module: the address-complement width, the title's taxes with and without a
// monthly base, and the amount due on a title (gross less deductions: fine
// and interest only when included in the value, negotiated charges added).
#include <gtest/gtest.h>

#include <functional>

#include "base/servicos/IDmTGF.h"
#include "finance/dmTGF.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"

namespace {

num::Decimal CurTGF(double v) { return num::Decimal::De(v); }

// A title row with the columns the amount due reads.
class Titulo {
 public:
  Titulo() {
    for (const char* c : {"VLRDESDOB", "VLRMULTA", "VLRJURO", "DESPCART", "VLRVENDOR", "VLRDESC", "VLRIRF", "VLRISS",
                          "VLRINSS", "CARTAODESC", "VLRMULTANEGOC", "VLRJURONEGOC", "VLRMULTALIB", "VLRJUROLIB"})
      t.FieldDefs.push_back({QLatin1String(c), db::FieldType::Float});
    for (const char* c : {"TIPMULTA", "TIPJURO", "IRFRETIDO", "ISSRETIDO", "INSSRETIDO"})
      t.FieldDefs.push_back({QLatin1String(c), db::FieldType::String, 1});
    t.FieldDefs.push_back({QStringLiteral("NUFIN"), db::FieldType::Integer});
    t.Open();
    t.Append();
  }
  Titulo& V(const char* campo, const QVariant& v) {
    t.FieldByName(QLatin1String(campo)).SetValue(v);
    return *this;
  }
  db::MemoryTable t;
};

TEST(DmTGFAusenteValores, ValoresZero) {
  RegistraFabricaDmTGF(nullptr);
  Titulo tit;
  tit.V("VLRDESDOB", 100.0);
  EXPECT_EQ(dmTGF().TamanhoComplemento(), 0);
  EXPECT_TRUE(dmTGF().TotalImpostosMensais(1).Zero());
  EXPECT_TRUE(dmTGF().TotalOutrosImpostos(1).Zero());
  EXPECT_TRUE(dmTGF().ValorLiquido(tit.t).Zero());
  LiberaDmTGF();
}

class DmTGFValoresTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    // The monthly-base flag of a tax code belongs to the taxes' own tables;
    // the fixture gives it when the data model does not have it yet.
    if (!dm->dba.Catalog().ColumnExists(QStringLiteral("TGFIMC"), QStringLiteral("CALCBASEMENSAL"))) {
      dm->dba.ExecSQL(QStringLiteral("ALTER TABLE TGFIMC ADD COLUMN CALCBASEMENSAL CHAR(1)"));
      dm->dba.Catalog().Invalidate();
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFIMC (CODIMP, DESCRICAO, CALCBASEMENSAL) VALUES "
                                "(1, 'PIS MENSAL', 'S'), (2, 'TAXA', 'N'), (3, 'OUTRO', NULL)"));
    // Title 10: 82.50 withheld on the monthly base, 10.00 added and 5.00
    // withheld by the other codes (one of them without a TGFIMC row).
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, VALOR, TIPIMP) VALUES "
                                "(10, 1, 82.5, -1), (10, 2, 10, 1), (10, 3, 2, -1), (10, 9, 3, -1), (11, 2, 7, 0)"));
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
};

TEST_P(DmTGFValoresTest, LarguraDoComplementoEImpostosDoTitulo) {
  EXPECT_EQ(dmTGF().TamanhoComplemento(), 30);
  EXPECT_EQ(dmTGF().TotalImpostosMensais(10), CurTGF(-82.5));
  EXPECT_EQ(dmTGF().TotalOutrosImpostos(10), CurTGF(5));
  EXPECT_TRUE(dmTGF().TotalImpostosMensais(11).Zero());  // TIPIMP 0: included, no sign
  EXPECT_TRUE(dmTGF().TotalOutrosImpostos(11).Zero());
  EXPECT_TRUE(dmTGF().TotalImpostosMensais(99).Zero());
}

TEST_P(DmTGFValoresTest, ValorLiquidoDoTitulo) {
  struct Caso {
    const char* nome;
    std::function<void(Titulo&)> monta;
    double esperado;
  };
  const std::vector<Caso> casos = {
      {"multa e juro fora do valor nao contam", [](Titulo& t) {
         t.V("VLRDESDOB", 1000.0).V("VLRMULTA", 20.0).V("TIPMULTA", QStringLiteral("2")).V("VLRJURO", 5.5)
             .V("DESPCART", 3.0).V("VLRVENDOR", 1.5);
       }, 1004.5},
      {"multa e juro inclusos contam", [](Titulo& t) {
         t.V("VLRDESDOB", 1000.0).V("VLRMULTA", 20.0).V("TIPMULTA", QStringLiteral("1")).V("VLRJURO", 5.0).V("TIPJURO", QStringLiteral("1"));
       }, 1025.0},
      {"multa e juro negociados somam", [](Titulo& t) {
         t.V("VLRDESDOB", 100.0).V("VLRMULTANEGOC", 2.0).V("VLRJURONEGOC", 1.25);
       }, 103.25},
      {"desconto, cartao e perdoes", [](Titulo& t) {
         t.V("VLRDESDOB", 1000.0).V("VLRDESC", 30.0).V("CARTAODESC", 25.0).V("VLRMULTALIB", 1.0).V("VLRJUROLIB", 0.5);
       }, 943.5},
      {"retencoes so quando retidas", [](Titulo& t) {
         t.V("VLRDESDOB", 1000.0).V("VLRIRF", 15.0).V("IRFRETIDO", QStringLiteral("N")).V("VLRISS", 50.0).V("ISSRETIDO", QStringLiteral("S"))
             .V("VLRINSS", 110.0).V("INSSRETIDO", QStringLiteral("S"));
       }, 840.0},
      {"impostos do titulo pelo sinal", [](Titulo& t) { t.V("VLRDESDOB", 2500.0).V("NUFIN", 10); }, 2422.5},
      {"campos nulos", [](Titulo& t) { t.V("VLRDESDOB", 10.0); }, 10.0},
  };
  for (const Caso& c : casos) {
    Titulo t;
    c.monta(t);
    EXPECT_EQ(dmTGF().ValorLiquido(t.t), CurTGF(c.esperado)) << c.nome;
    EXPECT_EQ(dmTGF().ValorBruto(t.t) - dmTGF().ValorDeducoes(t.t), dmTGF().ValorLiquido(t.t)) << c.nome;
  }
}

DV_DB_TEST_SUITE(DmTGFValoresTest);

}  // namespace

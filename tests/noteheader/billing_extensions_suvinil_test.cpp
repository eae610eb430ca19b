/*
 * Sells a tinted paint on a note and checks that its formula, its generated component rows, the
 * note total and the printed texts agree. SetUp registers the formula module on the fixture's dm
 * and stores the paint, one base and two colourants. The test prices the formula, puts that price
 * on the item, generates the components, and only then reads the texts and recomputes the note.
 * The order matters, since the sums and texts come from the generated rows.
 */
#include <gtest/gtest.h>

#include "base/rotinas.h"
#include "commercial/noteheader/dmSuvinilNotas.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// A tinted paint sold on a note, end to end through the registered modules:
// its components generated and priced from table 0, the note recomputed by
// the engine, the print texts read from the generated rows.
class BillingExtensionsE2E_Tintas : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmSuvinilNotas(*dm);
    Parceiro(5);
    TOP(20, QStringLiteral("V"));
    auto produto = [&](int cod, const char* descr, const char* codSuvini, double preco) {
      Produto(cod, {{"DESCRPROD", descr}, {"AD_CODSUVINI", codSuvini}, {"MARCA", "TINTAS BR"}, {"CODVOL", "LT"},
                    {"DECQTD", 6}, {"MARGLUCRO", 50}});
      // A price of 0 stores no TGFEXC row, as for the paint itself, whose price has to come from
      // its components.
      if (preco > 0)
        Insere(QStringLiteral("TGFEXC"),
               {{"NUTAB", 1}, {"CODPROD", cod}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", preco}});
    };
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
    produto(10, "TINTA ACRILICA FOSCA", "777", 0);
    produto(20, "BASE ACRILICA FOSCA A 3,6L", "777", 20);
    produto(30, "COLORANTE AM AMARELO", "0", 1000);
    produto(31, "COLORANTE PR PRETO", "0", 2000);
    // Quantities for one litre of paint; the two litres sold need 1.8 of base, 0.0154 of yellow
    // and 0.002 of black.
    for (auto [mp, qtd] : {std::pair{20, 0.9}, {30, 0.0077}, {31, 0.001}})
      Insere(QStringLiteral("TGFICP"), {{"CODPROD", 10}, {"VARIACAO", 1}, {"CODLOCAL", 0}, {"CONTROLE", "F001"},
                                        {"CODMATPRIMA", mp}, {"QTDMISTURA", qtd}, {"CODVOL", "LT"}});
  }
  void TearDown() override {
    // Cleared before the base class tears down, because the registration was made with this
    // fixture's dm.
    RegistroDmSuvinil::Registra({});
    MotorNotasTest::TearDown();
  }
};

TEST_P(BillingExtensionsE2E_Tintas, PaintItemExplodedRecomputedAndPrinted) {
  Motor();
  TdmSuvinil& tintas = RegistroDmSuvinil::Instancia();
  ASSERT_TRUE(tintas.VerificaDisponivel());
  ASSERT_TRUE(tintas.ProdutoTemFormula(10, QStringLiteral("F001")));
  // Two litres at the formula price: 1.5 x 20 + 1.5 x (7.70 + 2.00).
  const double preco = tintas.PrecoFormula(10, QStringLiteral("F001"), 1, QStringLiteral("M"), QStringLiteral("LT"));
  EXPECT_NEAR(preco, 44.55, 1e-9);
  Nota(500, 20, QStringLiteral("V"), {{"CODPARC", 5}});
  Item(500, 1, 10, 2, preco, {{"CONTROLE", "F001"}, {"CODVOL", "LT"}});

  ASSERT_TRUE(tintas.GeraItensFormula(500, 1));
  EXPECT_TRUE(tintas.NotaTemFormula(500));
  // USOPROD 'D' picks the component rows and leaves the paint item out: 2 x 44.55 = 89.10.
  EXPECT_NEAR(Valor(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 500 AND USOPROD = 'D'")).toDouble(),
              89.10, 1e-9)
      << "the components add up to the paint item";
  EXPECT_EQ(tintas.DescricaoBase(500, 1), PreencheDireita(QStringLiteral("BASE ACRILICA FOSCA A 3,6L"), 40, QLatin1Char(' ')));
  // Per litre of base: 0.0154 / 1.8 and 0.002 / 1.8.
  EXPECT_EQ(tintas.DescricaoColorantes(500, 1), PreencheDireita(QStringLiteral("(AM 56, PR 7)"), 60, QLatin1Char(' ')));

  db::Transaction t(dm->dba);
  tintas.AtualizaTriggersNota(500);
  t.Commit();
  // Still 89.10 and not 178.20: the component rows must not be added on top of the paint item.
  EXPECT_NEAR(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 500")).toDouble(), 89.10, 1e-9);
}

DV_DB_TEST_SUITE(BillingExtensionsE2E_Tintas);

}  // namespace

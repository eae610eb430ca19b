// The raw-material summary of a production: the spread of a corrected
// quantity, the stock before and after, and the correction refused once the
// production has a stage follow-up.
#include <gtest/gtest.h>

#include "assets/production/resumoMateriaPrima.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

namespace resumo_mp_test {

using num::Decimal;

// Twelve over 2, 3 and 5 gives 2.4, rounded to 2, then 3.6, rounded to 4, and the last part takes
// what is left, 6. Four over three equal parts shows the rest clearly: 1, 1 and 2. Parts that sum
// to zero give no proportion and throw.
TEST(ResumoMPDistribui, ProporcaoComRestoNaUltima) {
  auto d = [](std::initializer_list<int> v) {
    QList<Decimal> r;
    for (int x : v) r << Decimal::Inteiro(x);
    return r;
  };
  EXPECT_EQ(resumoMP::Distribui(d({2, 3, 5}), Decimal::Inteiro(12), 0), d({2, 4, 6}));
  EXPECT_EQ(resumoMP::Distribui(d({1, 1, 1}), Decimal::Inteiro(4), 0), d({1, 1, 2}));
  EXPECT_THROW(resumoMP::Distribui(d({0, 0}), Decimal::Inteiro(4), 0), Exception);
}

class AssetsProductionE2EResumo : public MotorNotasTest {
 protected:
  // Production 900: raw material 8 over rows 2, 3 and 4 (2, 3 and 5 at 1.50).
  void Producao(int atualEstoque = 0) {
    Produto(7);
    Produto(8, {{"DECQTD", 0}});
    TOP(90, QStringLiteral("F"));
    Nota(900, 90, QStringLiteral("F"));
    Item(900, 1, 7, 10, 0);
    // Item 1 is the product made, so the increment before use numbers the materials 2, 3 and 4,
    // and TGFVAR ties them back to item 1.
    int seq = 1;
    for (int q : {2, 3, 5}) {
      Item(900, ++seq, 8, q, 1.5, {{"USOPROD", "M"}, {"ATUALESTOQUE", atualEstoque}, {"VLRCUS", 4}});
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 900}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 900}, {"SEQUENCIAORIG", 1}});
    }
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 8}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODPARC", 0},
                                      {"ESTOQUE", 4}});
  }
};

TEST_P(AssetsProductionE2EResumo, SaldoComprarECorrecao) {
  Producao();
  resumoMP::TResumoMateriaPrima resumo(*dm);
  QList<resumoMP::LinhaResumo> l = resumo.Linhas(900);
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].qtdGasta, Decimal::Inteiro(10));
  // The rows have not moved stock (ATUALESTOQUE 0), so the balance is 4 - 10 = -6 and the shortage
  // becomes the quantity to buy.
  EXPECT_EQ(l[0].saldo, Decimal::Inteiro(-6));
  EXPECT_EQ(l[0].comprar, Decimal::Inteiro(6));
  resumo.Confirma(900, {{8, 0, QStringLiteral(" "), Decimal::Inteiro(12)}});
  EXPECT_EQ(Valor(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 900 AND CODPROD = 8")).toInt(), 12);
  // Row 3 held 3 of 10, so its share of 12 is 3.6, stored as the whole number 4.
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 900 AND SEQUENCIA = 3")).toInt(), 4);
  // Row 4 takes the remaining 6, and its total follows the quantity: 6 x 1.50 = 9.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 900 AND SEQUENCIA = 4")).toDouble(), 9);
  // A follow-up of the rows' stage stops the next correction untouched.
  Insere(QStringLiteral("TGFEAC"), {{"NUACOMP", 1}, {"NUPROD", 900}, {"NUNOTA", 901}, {"CODETAPA", 4}, {"CODPROD", 7},
                                    {"QTD", 1}, {"ATUALESTOQUE", 1}});
  try {
    resumo.Confirma(900, {{8, 0, QStringLiteral(" "), Decimal::Inteiro(20)}});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Esta produção já tem acompanhamento, não pode ser alterada por aqui."));
  }
  // The sum is still 12, so the refused 20 left no row partly changed.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 900 AND CODPROD = 8")).toInt(), 12);
}

TEST_P(AssetsProductionE2EResumo, ItensQueJaMoveramEstoque) {
  Producao(-1);
  const QList<resumoMP::LinhaResumo> l = resumoMP::TResumoMateriaPrima(*dm).Linhas(900);
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].saldo, Decimal::Inteiro(4));
  // With ATUALESTOQUE -1 the 4 in TGFEST is what remains after the 10 went out, so the stock
  // before is 14 and the balance 4.
  EXPECT_EQ(l[0].estoque, Decimal::Inteiro(14));
  EXPECT_TRUE(l[0].comprar.Zero());
  // Corrected to 12, the stock that already went out goes out by 2 more.
  resumoMP::TResumoMateriaPrima(*dm).Confirma(900, {{8, 0, QStringLiteral(" "), Decimal::Inteiro(12)}});
  // Just the difference moves, 12 - 10 = 2, leaving 4 - 2 = 2.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 8")).toInt(), 2);
}

DV_DB_TEST_SUITE(AssetsProductionE2EResumo);

}  // namespace resumo_mp_test

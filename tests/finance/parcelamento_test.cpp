// The calculations of the instalment negotiation with interest.
#include <gtest/gtest.h>

#include "finance/parcelamento.h"
#include "platform/Exception.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using num::Decimal;
using namespace parcelamento;

// Checks the instalment arithmetic with amounts worked out by hand, without a database. The first
// test goes forward, from a monthly rate to the period rate, the instalment and its due date; the
// second goes back from the instalments to the rate. The third covers sharing a total among free
// and fixed instalments, and the setting that refuses negotiation codes. Failures are checked by
// the exact text of their message.
Decimal D(double v) { return num::Dec(v); }

TEST(FinanceTitlesNegociacao, ValorDaParcelaPorTaxa) {
  struct Caso {
    const char* nome;
    bool simples;
    double taxa;
    double esperado;
  };
  // TE 1000.00, 3 monthly instalments, first-instalment term 0.
  const Caso casos[] = {{"composto", false, 2, 346.75}, {"simples", true, 2, 353.33}, {"taxa zero", false, 0, 333.33},
                        {"taxa zero simples", true, 0, 333.33}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The rate goes in as a monthly percentage and comes out as a fraction for the period: 2
    // becomes 0.02.
    const double i = TaxaPeriodo(Mensal, c.taxa, 0, c.simples);
    const Decimal b = JuroCarencia(D(1000), 0, c.taxa, c.simples);
    // Compound: 1000 * 0.02 / (1 - 1.02^-3) = 346.75. Simple: 1000 * 1.06 / 3 = 353.33. A zero
    // rate would make the compound formula divide by zero, hence its own rows.
    EXPECT_EQ(ValorParcela(D(1000), b, 3, i, c.simples), D(c.esperado));
  }
  const QDate d0(2026, 1, 31);
  EXPECT_EQ(VencimentoParcela(d0, Mensal, 1, 0), QDate(2026, 2, 28));
  // Months are counted from the base date, not from the previous due date: going through 28
  // February would give 28 April.
  EXPECT_EQ(VencimentoParcela(d0, Mensal, 3, 0), QDate(2026, 4, 30));
  EXPECT_EQ(VencimentoParcela(d0, Dias30, 2, 0), QDate(2026, 4, 1));
  EXPECT_EQ(VencimentoParcela(d0, Personalizada, 2, 45), QDate(2026, 5, 1));
  // Two months compounded: 1.02 * 1.02 - 1 = 0.0404.
  EXPECT_NEAR(TaxaPeriodo(Bimestral, 2, 0, false), 0.0404, 1e-12);
  EXPECT_NEAR(TaxaPeriodo(Personalizada, 2, 30, false), 0.02, 1e-12);
  EXPECT_NEAR(TaxaPeriodo(Personalizada, 2, 15, true), 0.01, 1e-12);
  // Delay interest of the first instalment: 1000 at 3 % over 30 days.
  EXPECT_EQ(JuroCarencia(D(1000), 30, 3, true), D(30));
  // Thirty days are exactly one month, so compound and simple interest agree.
  EXPECT_EQ(JuroCarencia(D(1000), 30, 3, false), D(30));
}

TEST(FinanceTitlesNegociacao, TaxaPelasParcelas) {
  const QDate d0(2026, 1, 1);
  QList<Parcela> p;
  for (int k = 1; k <= 3; ++k) p.append({VencimentoParcela(d0, Dias30, k, 0), D(346.75)});
  // The compound instalments of 2 % a month give back about 2 %.
  EXPECT_NEAR(TaxaPelasParcelas(p, D(1000), d0, false), 2.0, 0.01);
  // Adding up exactly to TE: rate 0 (simple), near 0 (compound).
  QList<Parcela> iguais{{d0.addDays(30), D(500)}, {d0.addDays(60), D(500)}};
  EXPECT_EQ(TaxaPelasParcelas(iguais, D(1000), d0, true), 0);
  EXPECT_NEAR(TaxaPelasParcelas(iguais, D(1000), d0, false), 0, 0.01);
  // Simple: 6 % over 90 days is 2 % a month.
  QList<Parcela> uma{{d0.addDays(90), D(1060)}};
  // 60 of interest on 1000 is 6 %, spread over 90 / 30 = 3 months.
  EXPECT_NEAR(TaxaPelasParcelas(uma, D(1000), d0, true), 2.0, 1e-9);
  // An amount so large that the search cannot come within a cent.
  QList<Parcela> grande{{d0.addDays(3000), D(90000000000.0)}};
  EXPECT_EQ(dvtest::MensagemDe([&] { TaxaPelasParcelas(grande, D(10000000000.0), d0, false); }),
            QStringLiteral("O cálculo da Taxa de Juro excedeu o limite de 150 tentativas.\n\rVerifique as informações digitadas."));
  // Equal amounts at 30, 60 and 90 days average 60; an empty list gives 0 instead of a division by
  // zero.
  EXPECT_EQ(PrazoMedio(p, d0), 60);
  EXPECT_EQ(PrazoMedio({}, d0), 0);
}

TEST(FinanceTitlesNegociacao, DistribuiTotalEBloqueio) {
  QList<Parcela> p{{QDate(2026, 2, 1), D(100), true}, {QDate(2026, 3, 1), D(0)}, {QDate(2026, 4, 1), D(0)}};
  // The fixed 100 leaves 200.01 for two: half is 100.005, rounded to 100.01, and the last gets
  // 200.01 - 100.01 = 100.00.
  DistribuiTotal(p, D(300.01));
  EXPECT_EQ(p[0].valor, D(100));
  EXPECT_EQ(p[1].valor, D(100.01));
  EXPECT_EQ(p[2].valor, D(100)) << "the last free one takes the rounding";
  for (Parcela& x : p) x.fixa = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { DistribuiTotal(p, D(300)); }), QStringLiteral("Pelo menos uma parcela deve estar não fixa."));
  p[2].fixa = false;
  // The two fixed instalments already add up to 200.01, more than the total of 100.
  EXPECT_EQ(dvtest::MensagemDe([&] { DistribuiTotal(p, D(100)); }),
            QStringLiteral("As soma das parcelas fixas é maior que o Total Com Juros."));
  // Codes compared as whole numbers: 1 is not listed in "10, 2".
  EXPECT_TRUE(NegociacaoPermitida(QStringLiteral("10, 2"), 1));
  // The setting lists the codes that are refused, so a listed code gives false; blanks around a
  // code do not matter.
  EXPECT_FALSE(NegociacaoPermitida(QStringLiteral("10, 2"), 10));
  EXPECT_FALSE(NegociacaoPermitida(QStringLiteral(" 2 "), 2));
  EXPECT_FALSE(NegociacaoPermitida(QString(), 1)) << "an empty setting keeps the window from generating";
}

}  // namespace

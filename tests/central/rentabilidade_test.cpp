// The arithmetic of the profitability analysis and of the manager release,
// without widgets or database: preference bands, bar geometry, the pricing
// methods with their refusals, and the release figures and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "commercial/central/rentabilidade.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "tests/support/ErrosDoTeste.h"

namespace rentabilidade_test {

using num::Decimal;
using namespace rentab;

// Dereferences the parsed value without testing it, so it may be given only literals that are
// valid numbers with a decimal point.
Decimal N(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// The list mixes usable lines with broken ones, so each case also shows that a broken line is
// passed over and the search goes on to the next instead of stopping.
TEST(ProfitabilityBands, FirstBandAboveTheMarginWithItsFourFields) {
  const QStringList lista{QStringLiteral("Margem de Contribuição"),
                          QStringLiteral("5;clWhite;clRed;RUIM"),
                          QStringLiteral("15;clBlack"),                 // too short: skipped
                          QStringLiteral("20;clBlack;clYellow"),        // three fields: skipped
                          QStringLiteral("30;$00FF0000;clLime;BOA"),    // a number colour
                          QStringLiteral("x;clBlack;clWhite;ERRADA"),   // no threshold
                          QStringLiteral("999;nada;clWhite;ÓTIMA")};    // an unreadable colour
  // Traced for 5: the first threshold is not above it, the lines at 15 and 20 lack fields, so 30
  // answers with BOA. For 45 the line without a threshold is skipped and 999 answers; its font
  // colour cannot be read, and then both colours fall back to the window's. For 1000 no band is
  // left and the text is empty.
  const struct {
    const char* p;
    const char *texto, *fonte, *fundo;
  } casos[] = {
      {"-3", "RUIM", "clWhite", "clRed"},
      {"4.99", "RUIM", "clWhite", "clRed"},
      {"5", "BOA", "$00FF0000", "clLime"},  // the threshold must be above
      {"18", "BOA", "$00FF0000", "clLime"},
      {"45", "ÓTIMA", "clWindowText", "clWindow"},
      {"1000", "", "clWindowText", "clWindow"},
  };
  for (const auto& c : casos) {
    const TFaixa f = FaixaPreferencia(lista, N(c.p));
    EXPECT_EQ(f.texto, QString::fromUtf8(c.texto)) << c.p;
    EXPECT_EQ(f.corFonte, QString::fromLatin1(c.fonte)) << c.p;
    EXPECT_EQ(f.corFundo, QString::fromLatin1(c.fundo)) << c.p;
  }
  // TipoPreferencia takes the first line of the list, which names the rated figure. An unknown
  // name or an empty list leaves the preference inactive, and no bands are applied.
  EXPECT_TRUE(PreferenciaAtiva(TipoPreferencia(lista)));
  EXPECT_TRUE(PreferenciaAtiva(QStringLiteral("Lucro")));
  EXPECT_FALSE(PreferenciaAtiva(TipoPreferencia({QStringLiteral("Outra coisa")})));
  EXPECT_TRUE(TipoPreferencia({}).isEmpty());
  QColor cor;
  // In these colour numbers the lowest byte is red and the highest used one blue, the reverse of
  // the usual RGB notation: $00FF0000 is blue and 255 is red. Names are matched without regard to
  // case, and a system colour such as clBtnFace comes from the current palette.
  ASSERT_TRUE(LeCor(QStringLiteral("$00FF0000"), cor));
  EXPECT_EQ(cor, QColor(0, 0, 255)) << "the number is blue-green-red";
  ASSERT_TRUE(LeCor(QStringLiteral("255"), cor));
  EXPECT_EQ(cor, QColor(255, 0, 0));
  EXPECT_FALSE(LeCor(QStringLiteral("azul"), cor));
  ASSERT_TRUE(LeCor(QStringLiteral("clmaroon"), cor));
  EXPECT_EQ(cor, QColor(128, 0, 0));
  ASSERT_TRUE(LeCor(QStringLiteral("clBtnFace"), cor));
  EXPECT_EQ(cor, QApplication::palette().color(QPalette::Button));
  EXPECT_FALSE(LeCor(QStringLiteral("clNone"), cor));
}

TEST(ProfitabilityBars, GeometryOfProfitLossAndNegativeMargin) {
  // The first six figures are in the order DesenhaBarras takes them. They are consistent in each
  // case: revenue = CMV + GV + MC and MC = GF + profit, for instance 100 = 75 + 10 + 15 and 15 =
  // 20 - 5 for the loss. Keep this when adding a case, or the bars will not join up.
  struct Caso {
    const char* nome;
    const char *l, *gf, *mc, *gv, *cmv, *fat;
    int W, h;
    TRetangulo cmvR, gvR, mcR, gfR, lucroR;
    bool prejuizo, mcNegativa;
  };
  // A profit needs three rows of 44 pixels and a loss four of 33, both 132 high in all. In the
  // loss case the width is 326: CMV takes 75 % of it, 244, GV 10 %, 32, and MC the rest up to 339.
  // GF then runs 15 pixels past that edge, and the loss bar below starts at 339.
  const Caso casos[] = {
      {"profit", "150.9912", "44.999", "195.9902", "8.9998", "245", "449.99", 343, 44, {13, 59, 186, 44},
       {199, 59, 6, 44}, {205, 59, 151, 44}, {205, 103, 34, 44}, {239, 103, 117, 44}, false, false},
      // A loss with a positive margin: "P" under GF, from the end of MC;
      // the revenue bar shortened to 343 x 100 / 105.
      {"loss", "-5", "20", "15", "10", "75", "100", 326, 33, {13, 48, 244, 33}, {257, 48, 32, 33},
       {289, 48, 50, 33}, {289, 81, 65, 33}, {339, 114, 16, 33}, true, false},
      // A negative margin: MC right of the revenue bar on row 3, red font;
      // W from the larger loss (MC > L: L).
      {"negative margin", "-20", "10", "-10", "30", "80", "100", 285, 33, {13, 48, 228, 33}, {241, 48, 85, 33},
       {298, 81, 28, 33}, {326, 81, 28, 33}, {298, 114, 57, 33}, true, true},
      // No revenue: taken as 0.001, no division by zero; MC 0 one row lower.
      {"no revenue", "0", "0", "0", "0", "0", "0", 343, 44, {13, 59, 0, 44}, {13, 59, 0, 44}, {13, 103, 343, 44},
       {13, 103, 0, 44}, {13, 103, 343, 44}, false, false},
  };
  for (const Caso& c : casos) {
    // The revenue bar starts at 13, 15 in each case and only its width and height vary, so it is
    // checked from W and h and has no rectangle of its own in the table.
    const TBarras b = DesenhaBarras({N(c.l), N(c.gf), N(c.mc), N(c.gv), N(c.cmv), N(c.fat)});
    EXPECT_EQ(b.W, c.W) << c.nome;
    EXPECT_EQ(b.altura, c.h) << c.nome;
    EXPECT_EQ(b.fat, (TRetangulo{13, 15, c.W, c.h})) << c.nome;
    EXPECT_EQ(b.cmv, c.cmvR) << c.nome;
    EXPECT_EQ(b.gv, c.gvR) << c.nome;
    EXPECT_EQ(b.mc, c.mcR) << c.nome;
    EXPECT_EQ(b.gf, c.gfR) << c.nome;
    EXPECT_EQ(b.lucro, c.lucroR) << c.nome;
    EXPECT_EQ(b.prejuizo, c.prejuizo) << c.nome;
    EXPECT_EQ(b.mcNegativa, c.mcNegativa) << c.nome;
  }
  // The percentages are taken against the revenue with three decimals, not from the pixels: 245 /
  // 449.99 = 54,446 %. Without revenue the divisor is 0.001, so a profit of 5 reads as 500000 %.
  const TBarras b = DesenhaBarras({N("150.9912"), N("44.999"), N("195.9902"), N("8.9998"), N("245"), N("449.99")});
  EXPECT_EQ(b.pctCMV, QStringLiteral("54,446%"));
  EXPECT_EQ(b.pctLucro, QStringLiteral("33,554%"));
  const TBarras zero = DesenhaBarras({N("5"), {}, N("5"), {}, {}, {}});
  EXPECT_EQ(zero.pctLucro, QStringLiteral("500000,000%")) << "against 0.001";
}

TEST(ProfitabilityPricing, MethodsAndRefusals) {
  // The line total is derived from quantity and price, while the net value is given separately. A
  // case must therefore keep them in step by itself: 2 x 65 with a discount of 10 needs a net
  // value of 120.
  auto linha = [](int seq, const char* qtd, const char* unit, const char* desc, const char* liq, const char* custo,
                  const char* gv, const char* mc = "0") {
    TLinhaPreco l;
    l.sequencia = seq;
    l.qtdNeg = N(qtd);
    l.vlrUnit = N(unit);
    l.vlrDesc = N(desc);
    l.vlrTot = l.qtdNeg * l.vlrUnit;
    l.vlrLiq = N(liq);
    l.custo = N(custo);
    l.custoVariavel = N(gv);
    l.margem = N(mc);
    return l;
  };
  // Customer suggestion of 1000 over 300 + 50 + 99.99: 666.68 + 111.11 +
  // 222.20 = 999.99, so the last row takes the cent: 222.21 / 3 = 74.07.
  const QList<TLinhaPreco> tres{linha(1, "2", "150", "0", "300", "160", "6"), linha(2, "1", "50", "0", "50", "25", "1"),
                                linha(3, "3", "33.33", "0", "99.99", "60", "1.9998")};
  EXPECT_EQ(SugestaoCliente(tres, N("1000"), {}, N("449.99")), (QList<Decimal>{N("333.34"), N("111.11"), N("74.07")}));
  // With a discount of 10 on the note the target is 1010.
  EXPECT_EQ(SugestaoCliente(tres, N("1000"), N("10"), N("449.99")).first(), N("336.68")) << "673.35 / 2, the half upwards";
  // Two different refusals: a suggestion of zero is rejected for itself, and a valid one of 10 is
  // rejected when the note's total is zero, as there would be nothing to spread it over.
  EXPECT_EQ(dvtest::MensagemDe([&] { SugestaoCliente(tres, {}, {}, N("449.99")); }),
            QStringLiteral("Sugestão do cliente tem que ser maior que ZERO."));
  EXPECT_EQ(dvtest::MensagemDe([&] { SugestaoCliente(tres, N("10"), {}, {}); }), kTotalZero);

  // Target margin 30 % per item: n = Arredonda(cost / (1 - 0.30 - GV / VLRLIQ)).
  struct Caso {
    const char* nome;
    TLinhaPreco l;
    // The share of the header discount as a fraction, so 0.2 stands for 20 %, whereas the margin
    // passed beside it is a percentage, 30.
    const char* razao;
    const char *unit, *desc;
  };
  // The change per unit is rounded before it is applied, and the expected cents depend on that:
  // 64.71 / 2 = 32.355 becomes 32.36, and 150 - 32.36 = 117.64. Rounding the new price instead
  // would give 117.65. A price increase works alike: (27.06 - 10) / 2 = 8.53 on top of 65.
  const Caso casos[] = {
      // 160 / 0.68 = 235.29; 64.71 less over 2 units.
      {"price down", linha(1, "2", "150", "0", "300", "160", "6"), "0", "117.64", "0"},
      {"price down 3", linha(3, "3", "33.33", "0", "99.99", "60", "1.9998"), "0", "29.41", "0"},
      // n = 100 / 0.68 = 147.06 above 120: the discount of 40 covers 27.06.
      {"discount lowered", linha(1, "1", "160", "40", "120", "100", "2.4"), "0", "160", "12.94"},
      // A discount of 10 does not cover 27.06: the price rises by the rest.
      {"price up", linha(1, "2", "65", "10", "120", "100", "2.4"), "0", "73.53", "0"},
      // A header discount of 20 % grosses the target up: 235.29 / 0.8 = 294.1125.
      {"header discount", linha(1, "2", "150", "0", "300", "160", "6"), "0.2", "147.06", "0"},
  };
  for (const Caso& c : casos) {
    // The method changes the line it is given, so it works on a copy. The total must follow the
    // new price in each case, including the one where only the discount moves.
    TLinhaPreco l = c.l;
    AjustaPrecoItemMargem(l, N("30"), N(c.razao));
    EXPECT_EQ(l.vlrUnit.Arredonda(2), N(c.unit)) << c.nome;
    EXPECT_EQ(l.vlrDesc.Arredonda(2), N(c.desc)) << c.nome;
    EXPECT_EQ(l.vlrTot, l.qtdNeg * l.vlrUnit) << c.nome;
  }
  // The limit itself is refused already: a margin of 30 % plus a variable cost of 70 / 100 is
  // exactly 100 % and would leave a divisor of zero. With 99.5 % and 1 % the divisor would be
  // negative. The loop below also checks that the price is untouched after a refusal.
  const struct {
    const char* nome;
    TLinhaPreco l;
    const char* m;
    QString erro;
  } recusas[] = {
      {"no net value", linha(1, "1", "0", "0", "0", "10", "0"), "30", kTotalZero},
      {"margin and variable cost at 100 %", linha(1, "1", "100", "0", "100", "50", "70"), "30", kSomaCemPorCento},
      {"over 100 %", linha(1, "1", "100", "0", "100", "50", "1"), "99.5", kSomaCemPorCento},
  };
  for (const auto& r : recusas) {
    TLinhaPreco l = r.l;
    EXPECT_EQ(dvtest::MensagemDe([&] { AjustaPrecoItemMargem(l, N(r.m), {}); }), r.erro) << r.nome;
    EXPECT_EQ(l.vlrUnit, r.l.vlrUnit) << r.nome << ": nothing changed";
  }
}

// SimulaMargemVariavel looks for the revenue at which the whole note reaches the margin and gets
// there through the header discount or the prices. The blocks differ in the size and sign of the
// gap g between that revenue and the present 400, and each has its own lines because the method
// changes them.
TEST(ProfitabilityPricing, WholeNoteAndDiscountSpread) {
  auto linha = [](int seq, const char* qtd, const char* unit, const char* desc, const char* mc) {
    TLinhaPreco l;
    l.sequencia = seq;
    l.qtdNeg = N(qtd);
    l.vlrUnit = N(unit);
    l.vlrDesc = N(desc);
    l.vlrTot = l.qtdNeg * l.vlrUnit;
    l.margem = N(mc);
    return l;
  };
  // k = 1 - 0.30 - 20 / 400 = 0.65; T = 300 / 0.65 = 461.54; g = 61.54.
  {
    QList<TLinhaPreco> l{linha(1, "2", "100", "0", "60"), linha(2, "4", "50", "0", "40")};
    // The header discount of 100 can absorb the whole gap: 100 - 61.54 = 38.46. The prices
    // therefore stay at 100 and 50.
    TCabecalhoPreco cab{N("100"), {}};
    ASSERT_TRUE(SimulaMargemVariavel(l, cab, N("30"), N("20"), N("300"), N("100"), N("400")));
    EXPECT_EQ(cab.vlrDescTot, N("38.46")) << "g no greater than the header discount only lowers it";
    EXPECT_EQ(l[0].vlrUnit, N("100"));
  }
  {
    QList<TLinhaPreco> l{linha(1, "2", "100", "0", "60"), linha(2, "4", "50", "0", "40")};
    TCabecalhoPreco cab{{}, {}};
    ASSERT_TRUE(SimulaMargemVariavel(l, cab, N("30"), N("20"), N("300"), N("100"), N("400")));
    // Each item its share of the margin: 461.54 x 0.6 / 2 and x 0.4 / 4.
    EXPECT_EQ(l[0].vlrUnit, N("138.46"));
    EXPECT_EQ(l[1].vlrUnit, N("46.15"));
    // The total is taken from the rounded price, 4 x 46.15 = 184.60, and not from the item's share
    // of 184.616.
    EXPECT_EQ(l[1].vlrTot, N("184.6"));
  }
  {
    // Prices come down: the header discount grows by |g|.
    QList<TLinhaPreco> l{linha(1, "1", "400", "0", "100")};
    TCabecalhoPreco cab{N("5"), {}};
    // The target is 180 / 0.90 = 200, so g is -200. The existing discount of 5 grows to 205 and
    // the price of 400 is not touched.
    ASSERT_TRUE(SimulaMargemVariavel(l, cab, N("10"), {}, N("180"), N("100"), N("400")));
    EXPECT_EQ(cab.vlrDescTot, N("205"));
  }
  {
    // g = 0: nothing changes.
    QList<TLinhaPreco> l{linha(1, "1", "400", "0", "100")};
    TCabecalhoPreco cab{};
    // 200 / 0.50 is exactly the present 400, and the result false reports that there was nothing
    // to change. The call after it is refused because 90 % of margin and 40 / 400 of variable cost
    // add up to 100 %.
    EXPECT_FALSE(SimulaMargemVariavel(l, cab, N("50"), {}, N("200"), N("100"), N("400")));
    EXPECT_EQ(dvtest::MensagemDe([&] { SimulaMargemVariavel(l, cab, N("90"), N("40"), N("1"), N("1"), N("400")); }),
              kSomaCemPorCento);
  }
  // Discount spread: 10 % of each total; a negative percentage raises the
  // prices by that share of their totals and clears the discounts.
  QList<TLinhaPreco> d{linha(1, "3", "33.33", "1", "0"), linha(2, "1", "50", "0", "0")};
  // The new discounts replace the old ones, so the 1 already on the first line is gone: 10 % of
  // 99.99 is 9.999, rounded to 10, plus 5 from the second line makes 15. With -10 the price
  // becomes 33.33 x 1.1 = 36.663, which is not rounded, and the returned discount is zero.
  EXPECT_EQ(DistribuiDesconto(d, N("10")), N("15"));
  EXPECT_EQ(d[0].vlrDesc, N("10"));
  EXPECT_EQ(DistribuiDesconto(d, N("-10")), Decimal());
  EXPECT_EQ(d[0].vlrUnit, N("36.663"));
  EXPECT_EQ(d[0].vlrDesc, Decimal());
  EXPECT_EQ(DistribuiDesconto(d, {}), Decimal());
}

// Both members of a pair give the same answer, the lower number as base and the one 500 higher as
// its partner, so callers need not know which they hold. Column names are accepted only when they
// match a known cost column exactly; even "cusrep" in lower case is refused.
TEST(ProfitabilityCompanies, PairingAndCostColumns) {
  EXPECT_EQ(EmpresasPar(3).base, 3);
  EXPECT_EQ(EmpresasPar(3).par, 503);
  EXPECT_EQ(EmpresasPar(503).base, 3);
  EXPECT_EQ(EmpresasPar(503).par, 503);
  EXPECT_EQ(NomeColunaCusto(5), QStringLiteral("ENTRADASEMICMS"));
  EXPECT_TRUE(NomeColunaCusto(7).isEmpty());
  EXPECT_TRUE(ColunaCustoValida(QStringLiteral("ENTRADACOMICMS")));
  for (const char* c : {"CODPROD", "CUSREP; DROP TABLE TGFCUS", "cusrep", ""})
    EXPECT_FALSE(ColunaCustoValida(QString::fromLatin1(c))) << c;
}

TEST(ManagerReleaseFigures, KeysAmountsDebtAndDiscounts) {
  // Amounts in the stored form whatever the workstation's separators.
  os::Regional().DecimalSeparator = QLatin1Char('.');
  os::Regional().ThousandSeparator = QLatin1Char(',');
  EXPECT_EQ(TextoValorLiberacao(N("1234567.5")), QStringLiteral("1.234.567,50"));
  EXPECT_EQ(TextoValorLiberacao(N("-3.456")), QStringLiteral("-03,46"));
  EXPECT_EQ(TextoValorLiberacao({}), QStringLiteral("0,00"));
  Decimal v;
  ASSERT_TRUE(LeValorLiberacao(QStringLiteral("1.234,56"), v));
  EXPECT_EQ(v, N("1234.56"));
  EXPECT_FALSE(LeValorLiberacao(QStringLiteral("12a"), v));
  os::ResetRegional();

  TLiberacoes l;
  l.descTotal = l.limCred = l.atraso = l.estoque = l.dtVigor = true;
  l.desc = QStringLiteral("12,50");
  l.limite = QStringLiteral("5.000,00");
  l.dtVigorDia = static_cast<int>(os::EncodeDate(2026, 12, 16));
  const QString texto = TextoLiberacoes(l);
  // The keys have three shapes: with an amount, bare as in Atraso, or with an empty value as in
  // Est=. The date is stored as a day number, 46372 for 16 December 2026. Reading the text back
  // must set these five flags and no other, and an unreadable day gives 0.
  EXPECT_EQ(texto, QStringLiteral("Prod=12,50;Limit=5.000,00;Atraso;Est=;Dt=46372;"));
  const TLiberacoes lido = LeLiberacoes(texto);
  EXPECT_TRUE(lido.descTotal && lido.limCred && lido.atraso && lido.estoque && lido.dtVigor);
  EXPECT_FALSE(lido.descTipNegoc || lido.tempoInativo || lido.cif);
  EXPECT_EQ(lido.limite, QStringLiteral("5.000,00"));
  EXPECT_EQ(lido.dtVigorDia, 46372);
  EXPECT_EQ(LeLiberacoes(QStringLiteral("Dt=x;")).dtVigorDia, 0);
  TLiberacoes todas = l;
  todas.descTipNegoc = todas.tempoInativo = todas.cif = true;
  todas.descTN = QStringLiteral("1.000,00");
  // All keys together exceed the size allowed for the stored text, so a caller has to check the
  // length before writing.
  EXPECT_GT(TextoLiberacoes(todas).size(), kTamanhoLiberacoes);

  // Debt windows: monthly for 15 March (DIASCAR 0) counts 1 to 31 March.
  const int dia = static_cast<int>(os::EncodeDate(2026, 3, 15));
  // The bounds lie outside the window: 28 February and 1 April enclose the days of March. The
  // December case shows the upper bound moving into the next year.
  const TJanelaDebito m = JanelaDebito(dia, true);
  EXPECT_EQ(m.diaIni, static_cast<int>(os::EncodeDate(2026, 2, 28)));
  EXPECT_EQ(m.diaFim, static_cast<int>(os::EncodeDate(2026, 4, 1)));
  EXPECT_TRUE(m.provisorios);
  EXPECT_EQ(m.legenda, QStringLiteral("Débito até 01/04/2026:"));
  EXPECT_EQ(JanelaDebito(static_cast<int>(os::EncodeDate(2026, 12, 10)), true).diaFim,
            static_cast<int>(os::EncodeDate(2027, 1, 1)));
  const TJanelaDebito t = JanelaDebito(dia, false);
  // For the total debt the window has no lower bound and reaches 2000 days beyond the given day,
  // so instalments due far ahead are counted as well.
  EXPECT_EQ(t.diaIni, 0);
  EXPECT_EQ(t.diaFim, dia + 2000);
  EXPECT_EQ(t.legenda, QStringLiteral("Débito total:"));

  // Discounts: gross 1000 at table prices + 20 freight (TIPFRETE S), note
  // 900: 120 taken, 11.76 %; allowed 10 % of 1020 = 102 plus 5 of ICMS rate.
  TNotaDescontos n;
  // The sum is rounded to cents first, so 1000.004 plus a freight of 20 gives exactly 1020. The
  // discount is then 1020 - 900 = 120, above the permitted 102 + 5 = 107.
  n.somaPreco = N("1000.004");
  n.soma = N("950");
  n.vlrFrete = N("20");
  n.freteIncluso = true;
  n.vlrNota = N("900");
  n.descMax = N("10");
  TDescontos d = CalculaDescontos(n, N("5"));
  EXPECT_EQ(d.bruto, N("1020"));
  EXPECT_EQ(d.desconto, N("120"));
  EXPECT_EQ(d.percTotal, QStringLiteral("11,76"));
  EXPECT_EQ(d.permitido, N("107"));
  EXPECT_TRUE(d.excede);
  n.vlrNota = N("913");  // a discount equal to the allowed one is no excess
  EXPECT_FALSE(CalculaDescontos(n, N("5")).excede);
  // With prices and freight cleared the gross value is zero while the note still has its 913. The
  // discount must come out as zero and not as -913, and the percentage stays empty because there
  // is nothing to divide by.
  n.somaPreco = {};
  n.soma = {};
  n.vlrFrete = {};
  d = CalculaDescontos(n, {});
  EXPECT_EQ(d.desconto, Decimal()) << "no gross value, no discount";
  EXPECT_TRUE(d.percTotal.isEmpty());

  // ICMS-rate difference of one item: g = 2 x 100 = 200; a = 0.9 x 200 x
  // 0.88 = 158.4; 200 - 158.4 / 0.82 - 20 = -13.17.
  EXPECT_EQ(DiferencaAliquotaItem(N("2"), N("100"), N("90"), {}, N("10"), N("12"), N("18")), N("-13.17"));
  // VLRCUS 0 uses the unit price.
  EXPECT_EQ(DiferencaAliquotaItem(N("1"), {}, N("100"), {}, {}, N("18"), N("18")), Decimal());
}

TEST(ProfitabilityDialects, GoldenTextsPerDatabaseKind) {
  EXPECT_EQ(FuncaoDataNula(TBancoMargem::Firebird), QStringLiteral("TVL_ISNULLDATE("));
  EXPECT_EQ(FuncaoDataNula(TBancoMargem::SQLServer), QStringLiteral("ISNULL("));
  EXPECT_EQ(FuncaoDataNula(TBancoMargem::Oracle), QStringLiteral("NVL("));
  EXPECT_EQ(FuncaoDataNula(TBancoMargem::Nossos), QStringLiteral("COALESCE("));
  const QStringList sql{QStringLiteral(",SUM( TVL_getVlrREA(ITE.NUNOTA, ITE.SEQUENCIA) ) AS CUSTOVARIAVEL")};
  // SQL Server needs the owner in front of a user-defined scalar function, so only there may the
  // text change. Each pass takes a copy because the list is edited in place. The prefix must land
  // before TVL_getVlrREA and leave the built-in SUM alone.
  for (TBancoMargem b : {TBancoMargem::Oracle, TBancoMargem::Firebird, TBancoMargem::Nossos}) {
    QStringList s = sql;
    PrefixaDonoFuncoes(s, b, QStringLiteral("ERP"));
    EXPECT_EQ(s, sql);
  }
  QStringList s = sql;
  PrefixaDonoFuncoes(s, TBancoMargem::SQLServer, QStringLiteral("ERP"));
  EXPECT_EQ(s.first(), QStringLiteral(",SUM( ERP.TVL_getVlrREA(ITE.NUNOTA, ITE.SEQUENCIA) ) AS CUSTOVARIAVEL"));
}

}  // namespace rentabilidade_test

/*
 * Checks the date helpers on month lengths, month arithmetic, month counts and period validation,
 * plus two helpers for masked codes. The larger tests run a table of cases through one loop and
 * print the inputs on failure, so a broken row can be identified. Regional settings are shared
 * state: the test that changes them resets them before it ends, because the period cases are
 * written as day/month/year with "/".
 */
#include "base/datas.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace {

TDateTime D(int ano, int mes, int dia) { return os::EncodeDate(ano, mes, dia); }

// Century years are leap years only when divisible by 400, so February has 28 days in 1900 and
// 2100 but 29 in 2000. Months 0 and 13 yield 0 days instead of an exception.
TEST(Datas, AnosBissextosEDiasDoMes) {
  struct Caso {
    int ano, mes, dias;
  } casos[] = {
      {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2100, 2, 28},
      {2023, 1, 31}, {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0},  {2023, 13, 0},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(DiasNoMes(c.ano, c.mes), c.dias) << c.ano << "-" << c.mes;
    EXPECT_EQ(QtdDiasMes(c.ano, c.mes), c.dias) << c.ano << "-" << c.mes;
  }
  // Negating the OR requires both functions to return false; the next loop's AND requires both to
  // return true.
  for (int ano : {1900, 2023, 2100}) EXPECT_FALSE(EhAnoBissexto(ano) || EhBissexto(ano)) << ano;
  for (int ano : {2000, 2024, 1600}) EXPECT_TRUE(EhAnoBissexto(ano) && EhBissexto(ano)) << ano;
}

TEST(Datas, PrimeiroEUltimoDiaDoMesSemHora) {
  // The fraction is the time of day, here 18:00, and must be gone from the results below.
  const TDateTime d = D(2024, 2, 14) + 0.75;
  EXPECT_EQ(PrimeiroDiaMes(d), D(2024, 2, 1));
  EXPECT_EQ(UltimoDiaMes(d), D(2024, 2, 29));
  EXPECT_EQ(InicioDoMes(d), D(2024, 2, 1));
  EXPECT_EQ(FimDoMes(D(2023, 12, 1)), D(2023, 12, 31));
  EXPECT_EQ(DiaDoMes(d), 14);
  EXPECT_EQ(SubstituiCaractere(QStringLiteral("1.2"), QLatin1Char('.'), QLatin1Char(',')), QStringLiteral("1,2"));
}

// The day is clamped once, against the target month: 31 May 2024 minus 3 months gives 29 February,
// while 30 November 2022 plus 3 gives 28 February 2023.
TEST(Datas, IncMesEDecMesAjustamODiaAoFimDoMes) {
  struct Caso {
    TDateTime data;
    int meses;
    bool incrementa;
    TDateTime esperado;
  } casos[] = {
      {D(2024, 1, 31), 1, true, D(2024, 2, 29)},
      {D(2023, 1, 31), 1, true, D(2023, 2, 28)},
      {D(2023, 11, 30), 3, true, D(2024, 2, 29)},
      {D(2022, 11, 30), 3, true, D(2023, 2, 28)},
      {D(2023, 5, 15), 12, true, D(2024, 5, 15)},
      {D(2023, 5, 15), 27, true, D(2025, 8, 15)},
      {D(2023, 12, 15), 1, true, D(2024, 1, 15)},
      {D(2024, 3, 31), 1, false, D(2024, 2, 29)},
      {D(2024, 1, 15), 1, false, D(2023, 12, 15)},
      {D(2024, 1, 15), 13, false, D(2022, 12, 15)},
      {D(2024, 12, 31), 12, false, D(2023, 12, 31)},
      {D(2024, 5, 31), 3, false, D(2024, 2, 29)},
  };
  for (const Caso& c : casos) {
    const TDateTime r = c.incrementa ? IncMes(c.data, c.meses) : DecMes(c.data, c.meses);
    EXPECT_EQ(r, c.esperado) << os::DateToStr(c.data).toStdString() << (c.incrementa ? " + " : " - ") << c.meses;
  }
  // With 0 months: the date itself without its time.
  EXPECT_EQ(IncMes(D(2024, 6, 10) + 0.5, 0), D(2024, 6, 10));
  EXPECT_EQ(DecMes(D(2024, 6, 10) + 0.5, 0), D(2024, 6, 10));
  // Counts outside the domain neither loop nor give a false date.
  EXPECT_EQ(IncMes(D(2024, 3, 31), -1), D(2024, 2, 29));
  // This is the largest 32-bit int, so adding it to a month number in plain int arithmetic would
  // overflow.
  EXPECT_THROW(IncMes(D(2024, 1, 1), 2147483647), EConvertError);
  EXPECT_THROW(DecMes(D(2024, 1, 1), 2147483647), EConvertError);
}

// Both end months count: 11/2023 to 2/2024 is 12 + 2 - 11 + 1 = 4. Reversed periods give 0 rather
// than a negative count, and so do the rows with a zero month or negative year.
TEST(Datas, MesesEntreContaOsDoisExtremos) {
  struct Caso {
    int mesIni, mesFim, anoIni, anoFim, meses;
  } casos[] = {
      {5, 5, 2024, 2024, 1},  {1, 12, 2024, 2024, 12}, {11, 2, 2023, 2024, 4}, {12, 1, 2023, 2024, 2},
      {1, 1, 2024, 2023, 0},  {6, 5, 2024, 2024, 0},   {1, 1, 2020, 2024, 49}, {0, 0, 0, 0, 0},
      {1, 1, -1, 2024, 0},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(MesesEntre(c.mesIni, c.mesFim, c.anoIni, c.anoFim), c.meses)
        << c.mesIni << "/" << c.anoIni << " to " << c.mesFim << "/" << c.anoFim;
}

TEST(Datas, DataVaziaSegueOFormatoCurto) {
  EXPECT_EQ(DataVazia(), QStringLiteral("  /  /    "));
  // Each format letter becomes a blank and separators stay, so the four year blanks now come
  // first.
  os::Regional().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  os::Regional().DateSeparator = QLatin1Char('-');
  EXPECT_EQ(DataVazia(), QStringLiteral("    -  -  "));
  os::ResetRegional();
}

// Equal dates are valid, and the empty-date text on either side leaves that end open. Text that is
// no real date, such as 31/02/2024, makes the period invalid.
TEST(Datas, ValidaPeriodo) {
  const QString vazia = DataVazia();
  struct Caso {
    QString inicial, final;
    bool valido;
  } casos[] = {
      {vazia, QStringLiteral("10/05/2024"), true},
      {vazia, vazia, true},
      {QStringLiteral("10/05/2024"), vazia, true},
      {QStringLiteral("10/05/2024"), QStringLiteral("10/05/2024"), true},
      {QStringLiteral("10/05/2024"), QStringLiteral("11/05/2024"), true},
      {QStringLiteral("10/05/2024"), QStringLiteral("09/05/2024"), false},
      {QStringLiteral("31/02/2024"), QStringLiteral("10/05/2024"), false},
      {QStringLiteral("10/05/2024"), QStringLiteral("abc"), false},
      {QString(), QStringLiteral("10/05/2024"), false},  // only the empty-date text counts as no date
      {QStringLiteral("10/05/2024"), QString(), false},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(ValidaPeriodo(c.inicial, c.final), c.valido) << "[" << c.inicial.toStdString() << "] [" << c.final.toStdString() << "]";
}

// Trailing levels holding only blanks are cut together with their dots.
TEST(Datas, CodigosComMascara) {
  EXPECT_EQ(CortaNiveisVazios(QStringLiteral("1.01.002. .   ")), QStringLiteral("1.01.002"));
  EXPECT_EQ(CortaNiveisVazios(QStringLiteral("1.01.002.0003")), QStringLiteral("1.01.002.0003"));
  EXPECT_EQ(CortaNiveisVazios(QStringLiteral("1. .  .   ")), QStringLiteral("1"));
  EXPECT_EQ(CortaNiveisVazios(QString()), QString());
  EXPECT_EQ(ContaPosicoesMascara(QStringLiteral("9.99.99.99")), 7);
  // Two "a" and three "9" make 5; the "0" after the semicolon is not counted.
  EXPECT_EQ(ContaPosicoesMascara(QStringLiteral("aa-999;0;_")), 5);
  EXPECT_EQ(ContaPosicoesMascara(QStringLiteral("AA.00")), 0);
}

}  // namespace

// The decimal type of amounts: values binary floating point gets wrong, the
// system's roundings, and texts in both formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace num {
inline void PrintTo(const Decimal& d, std::ostream* os) { *os << d.Texto().toStdString(); }
}  // namespace num

namespace {

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

TEST(NumDecimal, RoundingRulesOnTiesAndNearTies) {
  struct Caso {
    const char* valor;
    int casas;
    const char* arredonda;  // halves upwards
    const char* longe;      // halves away from zero
    const char* par;        // halves to even
  };
  const Caso casos[] = {
      {"2.675", 2, "2.68", "2.68", "2.68"},   {"1.005", 2, "1.01", "1.01", "1"},
      {"0.125", 2, "0.13", "0.13", "0.12"},   {"-2.675", 2, "-2.67", "-2.68", "-2.68"},
      {"-0.125", 2, "-0.12", "-0.13", "-0.12"}, {"2.674999999", 2, "2.67", "2.67", "2.67"},
      {"-1.5", 0, "-1", "-2", "-2"},          {"2.5", 0, "3", "3", "2"},
      {"1250", -2, "1300", "1300", "1200"},   {"0.000000001", 2, "0", "0", "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(D(c.valor).Arredonda(c.casas), D(c.arredonda));
    EXPECT_EQ(D(c.valor).ArredondaLonge(c.casas), D(c.longe));
    EXPECT_EQ(D(c.valor).ArredondaPar(c.casas), D(c.par));
  }
  // From a double: the nearest billionth first, so 2.675 (stored a hair
  // below) is the tie it was typed as.
  EXPECT_EQ(Decimal::De(2.675).Arredonda(2).Valor(), 2.68);
  EXPECT_EQ(Decimal::De(1.005).Arredonda(2).Valor(), 1.01);
  EXPECT_EQ(Decimal::De(std::nan("")), Decimal());
  EXPECT_EQ(Decimal::De(123456789012.345).Arredonda(3), D("123456789012.345"));  // beyond the 64-bit shortcut
}

TEST(NumDecimal, SumsAndProductsStayExact) {
  Decimal soma;
  double binario = 0;
  for (int i = 0; i < 10000; ++i) {
    soma += Decimal::De(0.1);
    binario += 0.1;
  }
  EXPECT_EQ(soma, Decimal::Inteiro(1000));
  EXPECT_NE(binario, 1000.0);  // what a double accumulates
  EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
  EXPECT_EQ(D("1234567.891") + D("0.009"), D("1234567.9"));
  EXPECT_EQ(D("100").Percentual(D("17")), D("17"));
  EXPECT_EQ(D("33.33").Percentual(D("18")), D("5.9994"));
  EXPECT_EQ(D("17").BaseDe(D("17")), D("100"));
  EXPECT_EQ(D("10").BaseDe(Decimal()), Decimal());
  EXPECT_EQ(D("10") / D("3"), D("3.333333333"));
  EXPECT_EQ(D("20") / D("3"), D("6.666666667"));
  EXPECT_EQ(D("-20") / D("3"), D("-6.666666667"));
  EXPECT_EQ(D("1.5") * D("-2.25"), D("-3.375"));
}

TEST(NumDecimal, TruncaCutsAfterFivePlaces) {
  struct Caso {
    const char* valor;
    int casas;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"2.9999999", 0, "3"}, Caso{"2.99999", 0, "2"}, Caso{"1.239", 2, "1.23"},
                        Caso{"-1.239", 2, "-1.23"}, Caso{"0.009999999", 2, "0.01"}, Caso{"7", 3, "7"}}) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(D(c.valor).Trunca(c.casas), D(c.esperado));
  }
}

TEST(NumDecimal, TextsInBothFormats) {
  os::ResetRegional();
  EXPECT_EQ(Decimal::DeTextoRegional(QStringLiteral("1.234,56")), D("1234.56"));
  EXPECT_EQ(Decimal::DeTextoRegional(QStringLiteral("-0,125")), D("-0.125"));
  EXPECT_EQ(Decimal::DeTextoRegional(QStringLiteral("123456789012345,67"))->Texto(), QStringLiteral("123456789012345.67"));
  for (const char* mau : {"", "-", "1,2", "1e3", "abc", "1.2.3", "0.0000000001"})
    EXPECT_FALSE(Decimal::DeTexto(QString::fromLatin1(mau)).has_value()) << mau;
  EXPECT_TRUE(Decimal::DeTexto(QStringLiteral("0.1000000000")).has_value());  // zeros beyond nine places
  EXPECT_EQ(D("-1.50").Texto(), QStringLiteral("-1.5"));
  EXPECT_EQ(D("2.675").Texto(2), QStringLiteral("2.68"));
  EXPECT_EQ(D("3").Texto(2), QStringLiteral("3.00"));
  EXPECT_EQ(D("-1234567.5").TextoRegional(2), QStringLiteral("-1.234.567,50"));
  EXPECT_EQ(D("0.5").TextoRegional(0, false), QStringLiteral("1"));
  EXPECT_EQ(D("12.34565").EmUnidades(4), 123457);
  EXPECT_EQ(Decimal::DeUnidades(123457, 4), D("12.3457"));
  EXPECT_EQ(D("-0.3").Valor(), -0.3);
}

// The plain reader takes no text the regional float reader refuses, and
// reads what both take as that reader's number, exactly.
TEST(NumDecimal, PlainTextsAsTheFloatReaderTakesThem) {
  os::ResetRegional();
  const QChar virgula = os::Regional().DecimalSeparator;
  struct Caso {
    const char* texto;
    const char* valor;  // nothing: left to the float reader (or refused by it)
  };
  const Caso casos[] = {
      {"1234,56", "1234.56"},   {"-0,125", "-0.125"},  {"+7", "7"},           {",25", "0.25"},
      {"7,", "7"},              {"  12,5  ", "12.5"},  {"-,5", "-0.5"},       {"-0,00", "0"},
      {"10000000000,015", "10000000000.015"},        {"0,1234567890", "0.123456789"},
      {"9999999999999999999999999999", "9999999999999999999999999999"},
      {"1,5E2", nullptr},       {"1e3", nullptr},      {"0,0000000001", nullptr},
      {"99999999999999999999999999999", nullptr},    {"1.234,56", nullptr},  {"12.5", nullptr},
      {"\t12,5", nullptr},      {"", nullptr},          {" ", nullptr},         {"-", nullptr},
      {",", nullptr},           {"1,2,3", nullptr},    {"+-1", nullptr},      {"1 2", nullptr},
      {"\u0661", nullptr},  // an Arabic-Indic one: a digit, but not one either reader takes
  };
  for (const Caso& c : casos) {
    const QString texto = QString::fromUtf8(c.texto);
    SCOPED_TRACE(c.texto);
    const std::optional<Decimal> lido = Decimal::DeTextoSimples(texto, virgula);
    ASSERT_EQ(lido.has_value(), c.valor != nullptr);
    if (!lido) continue;
    EXPECT_EQ(*lido, D(c.valor));
    double d = 0;
    ASSERT_TRUE(os::TryStrToFloat(texto, d));
    EXPECT_EQ(lido->Valor(), d);
  }
  // The separator the settings name.
  EXPECT_EQ(Decimal::DeTextoSimples(u"3.5", QLatin1Char('.')), D("3.5"));
  EXPECT_FALSE(Decimal::DeTextoSimples(u"3,5", QLatin1Char('.')).has_value());
}

}  // namespace

// Rounded once from the digits as written: the first digit past the places
// kept decides, whatever follows, and a carry reaches the whole part.
TEST(NumDecimal, RoundedOnceFromItsText) {
  const struct {
    const char* texto;
    int casas;
    const char* esperado;  // nullptr: refused
  } casos[] = {
      {"1,0049999999", 2, "1.00"},         {"-1,0049999999", 2, "-1.00"},     {"2,6749999999", 2, "2.67"},
      {"1,005", 2, "1.01"},                {"-2,675", 2, "-2.68"},            {"123456789,125", 2, "123456789.13"},
      {"0,995", 2, "1.00"},                {"  7,", 0, "7.00"},               {"1,23456789012345678", 9, "1.234567890"},
      {"-0,004", 2, "0.00"},               {"1.234,5", 2, nullptr},           {"1,5E2", 2, nullptr},
      {"", 2, nullptr},                    {"100000000000000000000000000000,5", 2, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto v = num::Decimal::DeTextoArredondado(QString::fromLatin1(c.texto), QLatin1Char(','), c.casas);
    if (!c.esperado) {
      EXPECT_FALSE(v.has_value());
      continue;
    }
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->Texto(2), QLatin1String(c.esperado).left(QLatin1String(c.esperado).indexOf('.') + 3));
    if (c.casas == 9) EXPECT_EQ(v->Texto(9), QLatin1String(c.esperado));
  }
  // A double from the shortest text that reads back to it.
  EXPECT_EQ(num::Decimal::DeDoubleArredondado(1.0049999999, 2)->Texto(2), QStringLiteral("1.00"));
  EXPECT_EQ(num::Decimal::DeDoubleArredondado(2.675, 2)->Texto(2), QStringLiteral("2.68"));
  EXPECT_EQ(num::Decimal::DeDoubleArredondado(1e-7, 2)->Texto(2), QStringLiteral("0.00"));
  EXPECT_FALSE(num::Decimal::DeDoubleArredondado(std::numeric_limits<double>::infinity(), 2).has_value());
}

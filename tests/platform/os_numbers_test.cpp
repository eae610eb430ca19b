// Number pictures, the general form and the number readers under the
// Brazilian settings (decimal ",", thousands ".").
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

namespace {

class OsNumbers : public ::testing::Test {
 protected:
  void TearDown() override { os::ResetRegional(); }
};

struct PictureCase {
  const char* format;
  double value;
  const char* expected;
};

TEST_F(OsNumbers, FormatFloatPictures) {
  const PictureCase cases[] = {
      // digits, optional digits, decimal point
      {"0.00", 1234.5, "1234,50"},
      {"0.##", 5, "5"},
      {"0.0#", 1.2, "1,2"},
      {"0.0#", 1.234, "1,23"},
      {"000", 7, "007"},
      {"#", 1234, "1234"},
      {"#.##", 0.5, ",5"},
      {".00", 1.5, "1,50"},
      {"#.##", 0, ""},
      {"0", 0.4, "0"},
      // thousands
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0.00", -1234.5, "-1.234,50"},
      {"#,##0", 999, "999"},
      {"#,##0", 1e15, "1.000.000.000.000.000"},
      {"0.00,", 1234.5, "1.234,50"},
      // literals between digits, quoted text
      {"(00) 0000-0000", 1134567890, "(11) 3456-7890"},
      {"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
      {"'Total: '0", 42, "Total: 42"},
      {"\"a;b\"0", 1, "a;b1"},
      {"\"R$ \"0.00", -5, "-R$ 5,00"},
      // sections
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00)", 5, "5,00"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;;'zero'", -5, "-5,00"},
      {"0.00;(0.00);'nada'", -0.001, "nada"},
      {"0.00;(0.00)", -0.001, "0,00"},
      {"0.00", -0.001, "0,00"},
      {";", 1.5, "1,5"},
      // exponent
      {"0.00E+00", 12345, "1,23E+04"},
      {"0.00E-00", 12345, "1,23E04"},
      {"0.00e-00", 0.000123, "1,23e-04"},
      {"0.00E+00", -12345, "-1,23E+04"},
      {"0.0E+0", 0, "0,0E+0"},
      {"00.0E+0", 12345, "12,3E+3"},
      {"0.##E+000", 1, "1E+000"},
      // general form for an empty picture and for huge values
      {"", 1.5, "1,5"},
      {"0", 1e20, "1E20"},
      // halves away from zero on the 15-digit decimal form
      {"0", 0.5, "1"},
      {"0", -0.5, "-1"},
      {"0", 2.5, "3"},
      {"0.00", 2.675, "2,68"},
      {"0.00", 1.005, "1,01"},
      {"0.00", 0.125, "0,13"},
  };
  for (const PictureCase& c : cases)
    EXPECT_EQ(os::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << c.format << " with " << c.value;
}

TEST_F(OsNumbers, FormatFloatSpecialValues) {
  EXPECT_EQ(os::FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(os::FormatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(os::FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

// The system's rounding routine adds 1e-11 and formats with "########0." plus
// the decimals; its truncation formats with "0.00000". Both rely on these.
TEST_F(OsNumbers, RoundingRoutineContract) {
  const PictureCase cases[] = {
      {"########0.00", 0.285 + 1e-11, "0,29"},
      {"########0.00", -0.285 + 1e-11, "-0,28"},
      {"########0.00", 2.675 + 1e-11, "2,68"},
      {"########0.", 2.5 + 1e-11, "3"},
      {"########0.", -2.5 + 1e-11, "-2"},
      {"########0.", 1234.5 + 1e-11, "1235"},
      {"########0.", 123456789012.5 + 1e-11, "123456789013"},
      {"########0.00", 0.0 + 1e-11, "0,00"},
      {"0.00000", 2.999999999 * 100, "300,00000"},
      {"0.00000", 2.9999999 * 100, "299,99999"},
      {"0.00000", -2.555 * 100, "-255,50000"},
  };
  for (const PictureCase& c : cases)
    EXPECT_EQ(os::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << c.format << " with " << c.value;
  // and the text reads back as a number
  EXPECT_DOUBLE_EQ(os::StrToFloat(os::FormatFloat("########0.00", -0.285 + 1e-11)), -0.28);
}

TEST_F(OsNumbers, FormatFloatUsesRegionalSeparators) {
  os::Regional().DecimalSeparator = QLatin1Char('.');
  os::Regional().ThousandSeparator = QLatin1Char(',');
  EXPECT_EQ(os::FormatFloat("#,##0.00", 1234567.5), "1,234,567.50");
  EXPECT_EQ(os::FloatToStr(-0.25), "-0.25");
}

TEST_F(OsNumbers, FloatToStrGeneralForm) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {100, "100"},
      {1.5, "1,5"},
      {-0.25, "-0,25"},
      {1.0 / 3, "0,333333333333333"},
      {0.1 + 0.2, "0,3"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1.5e-10, "-1,5E-10"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::FloatToStr(c.value), QString::fromUtf8(c.expected)) << c.value;
}

TEST_F(OsNumbers, StrToFloatAccepts) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1,5", 1.5},   {" -2,25 ", -2.25}, {"+3", 3},      {",5", 0.5},     {"7,", 7},
      {"1,5E3", 1500}, {"1e-2", 0.01},    {"-1,25e+2", -125}, {"0", 0}, {"123456789012345678", 123456789012345678.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(os::StrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(OsNumbers, StrToFloatRefuses) {
  for (const char* text : {"", " ", "-", ",", "1.5", "1.234,5", "abc", "1,5,3", "1E", "1E+", "1 5", "R$ 5", "1e999"}) {
    double v = 42;
    EXPECT_FALSE(os::TryStrToFloat(QString::fromUtf8(text), v)) << text;
    EXPECT_EQ(v, 42) << text;
    EXPECT_EQ(os::StrToFloatDef(QString::fromUtf8(text), -1), -1) << text;
  }
  try {
    os::StrToFloat("1.5");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.5' não é um número válido.");
  }
}

// A number typed by a person: grouped by thousands, with a decimal point
// or with the regional comma, it reads as the one amount it means; a text
// that could mean two numbers is refused (empty), never guessed.
TEST_F(OsNumbers, NumeroDigitadoLeOQueAPessoaQuisDizer) {
  const struct {
    const char* texto;
    const char* esperado;  // nullptr: refused
  } casos[] = {{"1100,00", "1100,00"},      {"1.100,00", "1100,00"},   {"1100.00", "1100,00"},
               {" 1.100,00 ", "1100,00"},   {"-12.345.678,9", "-12345678,9"}, {"1.100", "1100"},
               {"1.100.000", "1100000"},    {"1,100.00", "1100,00"},   {"0.250", "0,250"},
               {"1.5", "1,5"},              {"+.5", "+,5"},            {"1234.567", "1234,567"},
               {"100", "100"},              {"", ""},                  {"1e3", "1e3"},
               {"a.100", "a.100"},          {"1.10.00", nullptr},      {"1,100,000", nullptr},
               {"1.100,00.5", nullptr},     {"1,10.00", nullptr},      {"1.100,000,5", nullptr},
               {"1234.567,00", nullptr},    {".100,00", nullptr},      {"01.100,00", nullptr}};
  for (const auto& c : casos) {
    const std::optional<QString> lido = os::NumeroDigitado(QString::fromUtf8(c.texto));
    if (!c.esperado) EXPECT_FALSE(lido.has_value()) << c.texto << " -> " << lido.value_or(QString()).toStdString();
    else EXPECT_EQ(lido.value_or(QStringLiteral("<recusado>")), QString::fromUtf8(c.esperado)) << c.texto;
  }
  // The readers of typed amounts take all three forms as the same number.
  for (const char* t : {"1100.00", "1100,00", "1.100,00"}) {
    EXPECT_EQ(num::Decimal::DeTextoRegional(QString::fromLatin1(t)), num::Decimal::DeUnidades(1100, 0)) << t;
  }
  EXPECT_FALSE(num::Decimal::DeTextoRegional(QStringLiteral("1.10.00")).has_value());
}

TEST_F(OsNumbers, StrToIntForms) {
  const struct {
    const char* text;
    qint64 value;
  } cases[] = {
      {"42", 42},   {" 42 ", 42},  {"-7", -7},    {"+7", 7},       {"$1A", 26},
      {"0x1a", 26}, {"-$10", -16}, {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(os::StrToInt(QString::fromUtf8(c.text)), c.value) << c.text;

  for (const char* text : {"", "-", "$", "1,5", "12a", "1 2", "9223372036854775808", "$1G"}) {
    qint64 v = 5;
    EXPECT_FALSE(os::TryStrToInt(QString::fromUtf8(text), v)) << text;
    EXPECT_EQ(os::StrToIntDef(QString::fromUtf8(text), -3), -3) << text;
  }
  try {
    os::StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' não é um número inteiro válido.");
  }
  EXPECT_EQ(os::IntToStr(-1234567), "-1234567");
}

TEST_F(OsNumbers, CurrencyKeepsFourDecimals) {
  EXPECT_EQ(os::CurrToStr(1.23456), "1,2346");
  EXPECT_EQ(os::CurrToStr(2.5), "2,5");
  EXPECT_EQ(os::CurrToStr(-1234.5), "-1234,5");
  EXPECT_EQ(os::FormatCurr("#,##0.00", 1234.565), "1.234,57");
  EXPECT_EQ(os::FormatCurr("0.0000", 0.00005), "0,0000");  // halves to even at the fourth place
}

}  // namespace

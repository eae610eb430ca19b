// Pictures: filling from the right, xBase pictures over numbers and texts,
// fixed-width amounts that never print a cut number, digit masks.
#include <gtest/gtest.h>

#include "base/mascaras.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

TEST(Mascaras, ResolveMascaraPreencheDaDireita) {
  struct Caso {
    const char* mascara;
    const char* valor;
    const char* esperado;
  } casos[] = {
      {"!!!.!!!.!!!-!!", "98765432100", "987.654.321-00"},
      {"!!!.!!!.!!!-!!", "9876543210", " 98.765.432-10"},
      {"!!!.!!!.!!!-!!", "987654321001", "*"},  // more characters than places
      {"99999.99999", "987654321", "09876.54321"},
      {"99/99", "", "00 00"},
      {"", "", ""},
      {"", "1", "*"},
      {"(99) 9999-9999", "", " 00  0000 0000"},
      // Once the value is used up every place left is blank, a quoted
      // literal counting as one place, so the text keeps the picture's width.
      {"\"(\"99\")\"9999", "123456", " 12)3456"},
      {"\"(\"99\")\"9999", "12345", " 01)2345"},
      {"!!-!!", "ab", "   ab"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(ResolveMascara(QString::fromUtf8(c.mascara), QString::fromUtf8(c.valor)), QString::fromUtf8(c.esperado))
        << c.mascara << " / " << c.valor;
  EXPECT_EQ(MascaraTexto(QStringLiteral("3432101234"), QStringLiteral("99 9999-9999")), QStringLiteral("34 3210-1234"));
  EXPECT_EQ(MensagemDe([] { ResolveMascara(QStringLiteral("99X99"), QStringLiteral("1234")); }),
            QStringLiteral("Erro na resolução da máscara!"));
}

TEST(Mascaras, LiteralEntreAspas) {
  EXPECT_EQ(ResolveMascara(QStringLiteral("99\"x\"99"), QStringLiteral("1234")), QStringLiteral("12x34"));
  // A quoted literal at the very start ends the picture without a fault.
  EXPECT_EQ(ResolveMascara(QStringLiteral("\"x\"99"), QStringLiteral("123")), QStringLiteral("*"));
  EXPECT_EQ(ResolveMascara(QStringLiteral("9\"x\"99"), QStringLiteral("123")), QStringLiteral("1x23"));
}

TEST(Mascaras, TransformaNumerosETextos) {
  struct Caso {
    QVariant valor;
    const char* mascara;
    const char* esperado;
  } casos[] = {
      {1234.5, "@E 999,999.99", "  1.234,50"},
      {-1234.5, "@E 999,999.99", " -1.234,50"},
      {0.0, "@EZ 999,999.99", "          "},
      {12.5, "@R 99.999", "  12,5"},
      {7, "@E 999.99", "  7,00"},  // an integer counts as a number
      {QStringLiteral("abc"), "@!5", "  abc"},
      {QStringLiteral("abcdefg"), "@!5", "abcde"},
      {QStringLiteral("ab"), "!!!!", "  ab"},
      {QStringLiteral("12345678901"), "@R !!!.!!!.!!!-!!", "123.456.789-01"},
      {QVariant(), "@E 999.99", ""},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(Transforma(c.valor, QString::fromUtf8(c.mascara)), QString::fromUtf8(c.esperado))
        << c.mascara << " / " << c.valor.toString().toStdString();
}

TEST(Mascaras, TransformaNumeroLargoDemaisMarcaOCampo) {
  // 1.234.567,00 does not fit ten places: never a cut number.
  EXPECT_EQ(Transforma(1234567.0, QStringLiteral("@E 999,999.99")), QStringLiteral("**********"));
  EXPECT_EQ(Transforma(123.0, QStringLiteral("@E 99")), QStringLiteral("**"));
}

TEST(Mascaras, TransformaRecusaTiposIncompativeis) {
  const QString msg = QStringLiteral("Tipo de valor e máscara incompatíveis!");
  EXPECT_EQ(MensagemDe([] { Transforma(12.0, QStringLiteral("@!5")); }), msg);
  EXPECT_EQ(MensagemDe([] { Transforma(12.0, QStringLiteral("!!!")); }), msg);
  // A text under a picture of digit places cannot be resolved.
  EXPECT_EQ(MensagemDe([] { Transforma(QStringLiteral("12"), QStringLiteral("@R 99")); }),
            QStringLiteral("Erro na resolução da máscara!"));
  EXPECT_THROW(Transforma(QStringLiteral("x"), QStringLiteral("@!x")), EConvertError);
}

TEST(Mascaras, FormataValorLargura) {
  struct Caso {
    const char* mascara;
    int largura;
    char modo;
    double valor;
    const char* esperado;
  } casos[] = {
      {"999,999.99", 10, 'S', 1234.5, "  1.234,50"},
      {"999,999.99", 10, 0, 1234.5, "  1.234,50"},   // NUL mode is "S"
      {"999,999.99", 10, 'Z', 0.0, "          "},
      {"999,999.99", 7, 'S', 12.5, "  12,50"},       // leading comma of ,999.99 became a blank
      {"999,999.99", 9, 'S', 123456.78, "123.457"},  // decimals dropped to fit
      {"999,999.99", 7, 'S', 123456.0, "*******"},   // fixed decimals do not fit
      {"999,999.99", 8, 'N', 1234567.0, "1234567"},  // the separator dropped to fit
      {"999,999.99", 4, 'S', 1234.5, "****"},        // never the cut amount 1234
      {"999,999.99", 3, 'S', 123456.0, "***"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(FormataValorLargura(QString::fromUtf8(c.mascara), c.largura, QChar(c.modo), c.valor),
              QString::fromUtf8(c.esperado))
        << c.mascara << " " << c.largura << " " << c.valor;
}

TEST(Mascaras, PosicoesLargurasEDecimais) {
  EXPECT_EQ(UltimaPosicao(QStringLiteral(","), QStringLiteral("9,999,999")), 6);
  EXPECT_EQ(UltimaPosicao(QStringLiteral(","), QStringLiteral("999")), 0);
  EXPECT_EQ(FormataNumeroLargura(QStringLiteral("#,0.00"), 5.5), QStringLiteral("  5,50"));
  EXPECT_EQ(FormataNumeroLargura(QStringLiteral("\"R$\"0.00"), 5.5), QStringLiteral("R$5,50"));
  EXPECT_EQ(FormataNumeroLargura(QStringLiteral("0"), 12345), QStringLiteral("12345"));
  EXPECT_EQ(MascaraDecimais(3), QStringLiteral("#,0.000"));
  EXPECT_EQ(MascaraDecimais(0), QStringLiteral("#,0"));
  EXPECT_EQ(MascaraDecimais(-2), QStringLiteral("#,0."));
}

TEST(Mascaras, AplicaMascaraDigitos) {
  struct Caso {
    const char* mascara;
    const char* texto;
    const char* esperado;
  } casos[] = {
      {"9.99.99.99", "1020304", "1.02.03.04"},
      {"0.00.00.00", "20304", "0.02.03.04"},
      {"9.99.99.99", "20304", " . 2.03.04"},
      {"0.00.00.00", "2 0304", "0.02.03.04"},  // a blank of the text is skipped at "0"
      {"(99)9999-9999", "3432101234", "(34)3210-1234"},
      {"0.00", "1x5", "0.05"},                 // a non-digit leaves "0" at "0" places
  };
  for (const Caso& c : casos)
    EXPECT_EQ(AplicaMascaraDigitos(QString::fromUtf8(c.mascara), QString::fromUtf8(c.texto)),
              QString::fromUtf8(c.esperado))
        << c.mascara << " / " << c.texto;
}

}  // namespace

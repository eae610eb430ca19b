// Amounts in words: the routines of the purchasing library and the report
// functions that write through them.
#include <gtest/gtest.h>

#include "base/report/funcoesRelatorio.h"
#include "base/servicos/IExtenso.h"
#include "commercial/purchasing/extenso.h"
#include "platform/Exception.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Regional.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class Extenso : public ::testing::Test {
 protected:
  void SetUp() override {
    os::ResetRegional();
    compras::RegistraExtenso();
    RegistraFuncoesRelatorio();
  }
  void TearDown() override { os::ResetRegional(); }
};

// "+" in the number column stands for the group-name blank the plain number
// leaves where the amount writes a unit; every result ends with one blank.
TEST_F(Extenso, TabelaDePalavras) {
  struct {
    const char* entrada;
    const char* valor;
    const char* numero;
  } const casos[] = {
      {"0,00", "", ""},
      {"1,00", "HUM REAL ", "HUM  "},
      {"2", "DOIS REAIS ", "DOIS  "},
      {"0,01", "HUM CENTAVO ", "HUM  "},
      {"1,01", "HUM REAL E UM CENTAVO ", "HUM  E UM  "},
      {"21,00", "VINTE E UM REAIS ", "VINTE E UM  "},
      {"100,00", "CEM REAIS ", "CEM  "},
      {"110,5", "CENTO E DEZ REAIS E CINQUENTA CENTAVOS ", "CENTO E DEZ  E CINQUENTA  "},
      {"1000,00", "HUM MIL REAIS ", "HUM MIL  "},
      {"1001,00", "HUM MIL UM REAL ", "HUM MIL UM  "},
      {"1100,00", "HUM MIL CEM REAIS ", "HUM MIL CEM  "},
      {"1000000,00", "HUM MILHÃO DE REAIS ", "HUM MILHÃO  "},
      {"2000000,50", "DOIS MILHÕES DE REAIS E CINQUENTA CENTAVOS ", "DOIS MILHÕES  E CINQUENTA  "},
      {"3000,01", "TRES MIL REAIS E UM CENTAVO ", "TRES MIL  E UM  "},
      {"12,345", "DOZE REAIS E TRINTA E QUATRO CENTAVOS ", "DOZE  E TRINTA E QUATRO  "},
      {"  15,3", "QUINZE REAIS E TRINTA CENTAVOS ", "QUINZE  E TRINTA  "},
      {"7654321,09",
       "SETE MILHÕES SEISCENTOS E CINQUENTA E QUATRO MIL TREZENTOS E VINTE E UM REAIS E NOVE CENTAVOS ", nullptr},
      {"999999999999,99",
       "NOVECENTOS E NOVENTA E NOVE BILHÕES NOVECENTOS E NOVENTA E NOVE MILHÕES NOVECENTOS E NOVENTA E NOVE MIL "
       "NOVECENTOS E NOVENTA E NOVE REAIS E NOVENTA E NOVE CENTAVOS ",
       nullptr},
      {"1,", "HUM REAL ", nullptr},
  };
  for (const auto& c : casos) {
    const QString entrada = QString::fromUtf8(c.entrada);
    EXPECT_EQ(compras::ValorPorExtenso(entrada), QString::fromUtf8(c.valor)) << c.entrada;
    if (c.numero) EXPECT_EQ(compras::NumeroPorExtenso(entrada), QString::fromUtf8(c.numero)) << c.entrada;
  }
}

TEST_F(Extenso, CaractereForaDosDigitosRecusado) {
  // A sign, a thousands separator, and a full stop where "," separates.
  for (const char* entrada : {"-5,00", "1.234,56", "12.50", "1a,00"})
    EXPECT_THROW(compras::ValorPorExtenso(QString::fromUtf8(entrada)), EConvertError) << entrada;
}

// A trillion or more would lose its leading digits: refused, where twelve
// digits (leading zeros aside) are still written.
TEST_F(Extenso, UmTrilhaoOuMaisRecusado) {
  for (const char* entrada : {"1000000000000,00", "1000000000000", "99999999999999,99"})
    EXPECT_EQ(dvtest::MensagemDe([&] { compras::ValorPorExtenso(QString::fromUtf8(entrada)); }),
              QStringLiteral("Valor fora do limite do extenso."))
        << entrada;
  EXPECT_EQ(compras::NumeroPorExtenso(QStringLiteral("0000999999999999,99")).left(18), QStringLiteral("NOVECENTOS E NOVEN"));
}

TEST_F(Extenso, SeparadorDasConfiguracoesRegionais) {
  os::Regional().DecimalSeparator = QLatin1Char('.');
  EXPECT_EQ(compras::ValorPorExtenso(QStringLiteral("12.50")), QStringLiteral("DOZE REAIS E CINQUENTA CENTAVOS "));
  EXPECT_THROW(compras::ValorPorExtenso(QStringLiteral("12,50")), EConvertError);
}

TEST_F(Extenso, ServicoSemRegistroRespondeVazio) {
  RegistraServicoExtenso({});
  EXPECT_EQ(ValorPorExtenso(QStringLiteral("1,00")), QString());
  compras::RegistraExtenso();
  EXPECT_EQ(ValorPorExtenso(QStringLiteral("1,00")), QStringLiteral("HUM REAL "));
}

expr::Resultado Avalia(const char* expressao) {
  expr::Avaliador av;
  return av.Avalia(QString::fromUtf8(expressao));
}

TEST_F(Extenso, FuncoesDoRelatorio) {
  const QString filler = QStringLiteral(" #####").repeated(5);
  struct {
    const char* expressao;
    QString esperado;
  } const casos[] = {
      // The width is at least 20.
      {"Extenso(1234.5, 10)", (QStringLiteral("HUM MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA CENTAVOS ") +
                               filler).left(20)},
      {"Extenso(1234.5, 200)",
       QStringLiteral("HUM MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA CENTAVOS ") + filler},
      // The sign is dropped.
      {"Extenso(-3, 40)", (QStringLiteral("TRES REAIS ") + filler).left(40)},
      // A text with the regional thousands separator.
      {"Extenso('1.234,50', 80)",
       (QStringLiteral("HUM MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA CENTAVOS ") + filler).left(80)},
      // A present third argument reads a trailing 0 decimal as the first one.
      {"ExtensoNro(2.5, 60, 0)", QStringLiteral("DOIS  E CINCO  ")},
      {"ExtensoNro(2.5, 60)", QStringLiteral("DOIS  E CINQUENTA  ")},
      {"ExtensoNro(1.01, 60)", QStringLiteral("UM  E UM  ")},  // HUM becomes UM
  };
  for (const auto& c : casos) {
    const expr::Resultado r = Avalia(c.expressao);
    ASSERT_EQ(r.tipo, expr::TipoResultado::Texto) << c.expressao << " " << r.erro.toStdString();
    EXPECT_EQ(r.texto, c.esperado) << c.expressao;
  }
  EXPECT_EQ(Avalia("ExtensoNro(1, 30, 0, 1)").erro, QStringLiteral("Parâmetros passados p/função inválidos."));
  EXPECT_EQ(Avalia("ExtensoNro(1, 'x')").erro, QStringLiteral("Parâmetros passados p/função inválidos."));
  EXPECT_EQ(Avalia("Extenso(1, 20, 3)").tipo, expr::TipoResultado::Erro);
  EXPECT_EQ(Avalia("Extenso(TRUE)").tipo, expr::TipoResultado::Erro);
  EXPECT_EQ(Avalia("Extenso('doze')").tipo, expr::TipoResultado::Erro);  // raised, turned into a failure
}

}  // namespace

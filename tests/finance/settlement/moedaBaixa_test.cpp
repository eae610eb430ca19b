// A write-off in another currency without its window: the values converted
// by quotation, the closing of the value paid, numbers typed with thousands
// marks, payments through accounts in a currency, the quotation typed on the
// closing tab and the discount of an index currency paid early.
#include <gtest/gtest.h>

#include "finance/settlement/moedaBaixa.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace moedaBaixaTest {

using num::Decimal;
namespace mb = moedaBaixa;
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

TEST(WriteoffFeaturesMoedaRegras, ConversaoEFechamento) {
  // Negotiated at 2.00, written off at 2.50; a quotation chosen later
  // converts from the loaded value again.
  const QMap<QString, Decimal> carregado{{QStringLiteral("VLRDESDOB"), D("100")},
                                         {QStringLiteral("VLRJURO"), D("3")},
                                         {QStringLiteral("VLRBAIXA"), D("100")}};
  QMap<QString, Decimal> v = carregado;
  mb::ConverteValoresMoeda(v, D("2.5"), D("2"));
  EXPECT_EQ(v[QStringLiteral("VLRDESDOB")], D("125"));
  EXPECT_EQ(v[QStringLiteral("VLRJURO")], D("3.75"));
  EXPECT_EQ(v[QStringLiteral("VLRBAIXA")], D("100"));  // not a converted column
  v = carregado;
  mb::ConverteValoresMoeda(v, D("3"), D("2"));
  EXPECT_EQ(v[QStringLiteral("VLRDESDOB")], D("150"));
  EXPECT_EQ(mb::AjustaPelaCotacao(D("100"), D("3"), {}), D("100"));

  EXPECT_EQ(mb::ValorEmMoeda(D("300"), D("3")), D("100"));
  EXPECT_EQ(mb::ValorEmReais(D("50"), D("3")), D("150"));
  EXPECT_FALSE(mb::ValorEmMoeda(D("300"), {}));
  EXPECT_FALSE(mb::ValorEmReais({}, D("3")));

  struct Texto {
    const char* texto;
    std::optional<const char*> valor;
  };
  for (const Texto& t : {Texto{"1.234,56", "1234.56"}, Texto{"", "0"}, Texto{"R$ 2,5", "2.5"}, Texto{"-5,00", "-5"},
                         Texto{"- 1.000", "-1000"}, Texto{"1,2,3", std::nullopt}}) {
    SCOPED_TRACE(t.texto);
    const auto lido = mb::ValorDoTexto(QString::fromUtf8(t.texto));
    ASSERT_EQ(lido.has_value(), t.valor.has_value());
    if (lido) EXPECT_EQ(*lido, D(*t.valor));
  }

  struct Conta {
    int contaMoeda, tituloMoeda;
    bool indice;
    const char* vlrMoeda;
    const char* erro;
  };
  for (const Conta& c :
       {Conta{0, 3, true, "0", ""}, Conta{2, 2, true, "1", "Título baseado em índice não pode ser usado com conta em moeda."},
        Conta{2, 3, false, "1", "Para usar Conta em Moeda, o Financeiro deve estar na mesma Moeda da Conta!"},
        Conta{2, 2, false, "0", "Para usar Conta em Moeda, deve-se informar o Vlr.Moeda!"}, Conta{2, 0, false, "4.1", ""},
        Conta{2, 2, false, "4.1", ""}}) {
    EXPECT_EQ(dvtest::MensagemDe([&] { mb::ValidaContaMoeda(c.contaMoeda, c.tituloMoeda, c.indice, D(c.vlrMoeda)); }),
              QString::fromUtf8(c.erro))
        << c.contaMoeda << "/" << c.tituloMoeda;
  }
}

class WriteoffFeaturesMoeda : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(
        "INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO, INDICEDESC) VALUES (3, '2026-03-01', 2.5, 0.1),"
        " (3, '2026-02-01', 2, 0), (4, '2026-03-01', 3, 0), (5, '2026-03-20', 1, 0.2)");
  }
};

TEST_P(WriteoffFeaturesMoeda, CotacaoDigitadaEDescontoDoIndice) {
  db::Connection& c = dm->dba;
  const TDateTime baixa = os::EncodeDate(2026, 3, 10);
  EXPECT_TRUE(mb::CotacaoExiste(c, 3, D("2.5"), baixa));
  EXPECT_TRUE(mb::CotacaoExiste(c, 3, D("2"), baixa));
  // The same quotation of another currency, or one dated after the write-off.
  EXPECT_FALSE(mb::CotacaoExiste(c, 3, D("3"), baixa));
  EXPECT_FALSE(mb::CotacaoExiste(c, 5, D("1"), baixa));
  EXPECT_FALSE(mb::CotacaoExiste(c, 3, D("2.5"), os::EncodeDate(2026, 2, 15)));

  // Due in 10 days at an index of 0.1 %: 5.00 + 0.1 / 100 x 1000.00 x 10.
  EXPECT_EQ(mb::DescontoIndice(c, 3, baixa, baixa + 10, D("1000"), D("5")), D("15"));
  EXPECT_FALSE(mb::DescontoIndice(c, 3, baixa, baixa, D("1000"), D("5")));      // on the due date
  EXPECT_FALSE(mb::DescontoIndice(c, 3, baixa + 3, baixa, D("1000"), D("5")));  // late
  EXPECT_FALSE(mb::DescontoIndice(c, 4, baixa, baixa + 10, D("1000"), D("5")));  // no index
  EXPECT_FALSE(mb::DescontoIndice(c, 5, baixa, baixa + 30, D("1000"), D("5")));  // latest quotation after the date
}

DV_DB_TEST_SUITE(WriteoffFeaturesMoeda);

}  // namespace moedaBaixaTest

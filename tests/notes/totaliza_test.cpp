#include <gtest/gtest.h>

#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/notes/MotorNotasTest.h"

using impostos::Dec;
using impostos::TDecimal;

namespace {

// The header totals from items whose taxes are already written.
class TotalizaNotaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Parceiro(5);
  }
  void TearDown() override {
    ParamComerciais.StEmBut = false;
    MotorNotasTest::TearDown();
  }
  double Cab(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)).AsFloat(); }
  bool Nulo(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)).IsNull(); }
  struct Resultado {
    double stSomado = 0, total = 0;
  };
  Resultado Totaliza(qint64 nuNota, const char* somaSubst = "N", const char* ipiIncICMS = "N") {
    Motor().CarregaNota(nuNota);
    TDecimal st, total;
    Motor().TotalizaNota(*Motor().queTGFCAB, QString::fromLatin1(ipiIncICMS), false, st, total,
                         QString::fromLatin1(somaSubst));
    return {st.Valor(), total.Valor()};
  }
};
DV_DB_TEST_SUITE(TotalizaNotaTest);

// Items and accessory values into the header: the IPI, ICMS and ST sums,
// the freight spread over the ICMS base, the header discount over the ST.
TEST_P(TotalizaNotaTest, SomasDosItensEAcessorios) {
  Produto(1);
  Produto(2, {{"USOPROD", "S"}});
  TOP(10, QStringLiteral("V"), {{"ICMSPROPFRETE", "S"}, {"IPIPROPFRETE", "N"}});

  // Services only: the items' total is theirs, no ICMS ratio is formed and
  // the freight gets no ICMS.
  Nota(100, 10, QStringLiteral("V"), {{"CODPARC", 5}, {"TIPFRETE", "S"}, {"VLRFRETE", 50}});
  Item(100, 1, 2, 3, 100, {{"USOPROD", "S"}});
  Resultado r = Totaliza(100);
  EXPECT_NEAR(r.total, 300, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 0, 1e-9);
  EXPECT_NEAR(Cab("BASEICMSFRETE"), 0, 1e-9);
  Motor().queTGFCAB->Cancel();

  // Freight in the note with its ICMS proportional, IPI outside the ICMS
  // base: BASEICMSFRETE = 50 x 900 / (1,100 - 100) = 45.00, ICMS at
  // 162 / 900 = 18 %.
  Nota(101, 10, QStringLiteral("V"), {{"CODPARC", 5}, {"TIPFRETE", "S"}, {"VLRFRETE", 50}});
  Item(101, 1, 1, 10, 100,
       {{"BASEIPI", 1000}, {"VLRIPI", 100}, {"BASEICMS", 900}, {"VLRICMS", 162}});
  r = Totaliza(101);
  EXPECT_NEAR(r.total, 1100, 1e-9);
  EXPECT_NEAR(Cab("BASEICMSFRETE"), 45, 1e-9);
  EXPECT_NEAR(Cab("ICMSFRETE"), 8.1, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 945, 1e-9);
  EXPECT_NEAR(Cab("VLRICMS"), 170.1, 1e-9);
  EXPECT_NEAR(Cab("BASEIPI"), 1000, 1e-9);
  EXPECT_NEAR(Cab("VLRIPI"), 100, 1e-9);
  Motor().queTGFCAB->Cancel();

  // A header discount of 100 over 1,000 lowers the ST base by 10 % and keeps
  // its ratio: 1,260.00 and 1,260 x 72 / 1,400 = 64.80.
  Nota(102, 10, QStringLiteral("V"), {{"CODPARC", 5}, {"VLRDESCTOT", 100}});
  Item(102, 1, 1, 10, 100,
       {{"BASEICMS", 1000}, {"VLRICMS", 180}, {"BASESUBSTIT", 1400}, {"VLRSUBST", 72}});
  Totaliza(102);
  EXPECT_NEAR(Cab("BASESUBSTIT"), 1260, 1e-9);
  EXPECT_NEAR(Cab("VLRSUBST"), 64.8, 1e-9);
  Motor().queTGFCAB->Cancel();
}

// The ST joins the items' total with SOMASUBST "S", except on an open sale
// whose prices already carry it (STEMBUT); once confirmed it is added.
TEST_P(TotalizaNotaTest, STSomadoAoTotal) {
  Produto(1);
  TOP(10, QStringLiteral("V"));
  const struct {
    const char* caso;
    bool stEmbut;
    const char* status;
    const char* somaSubst;
    double stSomado, total;
  } casos[] = {
      {"somada", false, "A", "S", 72, 1072},
      {"embutida aberta", true, "A", "S", 0, 1000},
      {"embutida confirmada", true, "L", "S", 72, 1072},
      {"toP nao soma", false, "A", "N", 0, 1000},
  };
  qint64 nuNota = 200;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ParamComerciais.StEmBut = c.stEmbut;
    Nota(nuNota, 10, QStringLiteral("V"), {{"CODPARC", 5}, {"STATUSNOTA", c.status}});
    Item(nuNota, 1, 1, 10, 100, {{"BASEICMS", 1000}, {"VLRICMS", 180}, {"BASESUBSTIT", 1400}, {"VLRSUBST", 72}});
    const Resultado r = Totaliza(nuNota, c.somaSubst);
    EXPECT_NEAR(r.stSomado, c.stSomado, 1e-9);
    EXPECT_NEAR(r.total, c.total, 1e-9);
    EXPECT_NEAR(Cab("VLRSUBST"), 72, 1e-9);
    Motor().queTGFCAB->Cancel();
    ++nuNota;
  }
}

// Zero denominators give zero ratios (no accessory tax), a negative ST is
// zeroed after the warning, and the raw materials of a kit sale stay out of
// the header's ICMS.
TEST_P(TotalizaNotaTest, RazoesNulasSTNegativaEMateriaPrima) {
  Produto(1);
  Produto(3, {{"USOPROD", "D"}});
  TOP(10, QStringLiteral("V"),
      {{"IPIPROPJURO", "S"}, {"ICMSPROPJURO", "S"}, {"STPROPJURO", "S"}});

  // IPI equal to the items' total: T + RR - VI is 0, so no ratio and no
  // accessory IPI or ICMS on the interest.
  Nota(300, 10, QStringLiteral("V"), {{"CODPARC", 5}, {"VLRJURO", 10}});
  Item(300, 1, 1, 1, 0, {{"BASEIPI", 50}, {"VLRIPI", 10}, {"BASEICMS", 10}, {"VLRICMS", 1.8}});
  Resultado r = Totaliza(300);
  EXPECT_NEAR(r.total, 10, 1e-9);
  EXPECT_NEAR(Cab("VLRIPI"), 10, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 10, 1e-9);
  Motor().queTGFCAB->Cancel();

  {
    ui::ScopedScript s;
    Nota(301, 10, QStringLiteral("V"), {{"CODPARC", 5}});
    Item(301, 1, 1, 10, 100, {{"BASEICMS", 1000}, {"VLRICMS", 180}, {"BASESUBSTIT", 100}, {"VLRSUBST", -5}});
    Totaliza(301);
    EXPECT_NEAR(Cab("VLRSUBST"), 0, 1e-9);
    ASSERT_FALSE(s.script.shown.empty());
    EXPECT_EQ(s.script.Last().text,
              QString::fromUtf8("ST Negativa! Verifique as configurações do campo \"ST Proporcional ao ST dos "
                                "Itens?\",\n\ropção \"para Frete\", do botão de \"Livro Fiscal/Imposto\", botão "
                                "\"Despesas Acessórias\" no cadastro da TOP.\n\rZerando Valor da Subst.Tributária."));
    Motor().queTGFCAB->Cancel();
  }

  // A sale (CFOP 5102) of a kit with EDITMPSOMAICMS: the component's ICMS
  // is left out of the header.
  Motor().Param.EditMPSomaICMS = true;
  Nota(302, 10, QStringLiteral("V"), {{"CODPARC", 5}});
  Item(302, 1, 1, 10, 100, {{"BASEICMS", 1000}, {"VLRICMS", 180}, {"CODCFO", 5102}});
  Item(302, 2, 3, 2, 100, {{"USOPROD", "D"}, {"BASEICMS", 200}, {"VLRICMS", 36}, {"CODCFO", 5102}});
  r = Totaliza(302);
  EXPECT_NEAR(r.total, 1000, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 1000, 1e-9);
  EXPECT_NEAR(Cab("VLRICMS"), 180, 1e-9);
  Motor().queTGFCAB->Cancel();
  Motor().Param.EditMPSomaICMS = false;
}

}  // namespace

#include <gtest/gtest.h>

#include <optional>

#include "pricing/dmImpostosDecimal.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

using impostos::Dec;
using impostos::TDecimal;

namespace {

class ValorNotaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
  }
  db::Field& Campo(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)); }
  double Cab(const char* campo) { return Campo(campo).AsFloat(); }
  // The note value of a loaded note from the items' total given.
  double Calcula(qint64 nuNota, double itens, const char* ipiIncICMS = "N", double stSomado = 0) {
    Motor().CarregaNota(nuNota);
    TDecimal t = Dec(itens);
    Motor().CalculaValoresCabecalho(*Motor().queTGFCAB, QString::fromLatin1(ipiIncICMS), Dec(stSomado), t);
    return t.Valor();
  }
  QString Msg(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
};
DV_DB_TEST_SUITE(ValorNotaTest);

// The note value from the items' total and the accessory values, and the
// header's ICMS base kept proportional to the part of the value that bears
// ICMS (items 1,000.00 with base 1,000.00 and ICMS 180.00 unless told).
TEST_P(ValorNotaTest, ValorNotaEBaseICMSProporcional) {
  const struct {
    const char* caso;
    QVariantMap cab;
    QVariantMap top;
    double itens, stSomado, ipiAcess, stAcess;
    double total, baseICMS, vlrICMS;
  } casos[] = {
      // Freight outside the ICMS base: the base follows the goods less the
      // discount only (900 of 1,000).
      {"frete fora da base",
       {{"TIPFRETE", "S"}, {"VLRFRETE", 50}, {"BASEICMSFRETE", 0}, {"VLRDESCTOT", 100}}, {}, 1000, 0, 0, 0,
       950, 900, 162},
      // Freight with a base of its own bears ICMS: 1,000 x 950 / 1,050.
      {"frete na base",
       {{"TIPFRETE", "S"}, {"VLRFRETE", 50}, {"BASEICMSFRETE", 50}, {"VLRDESCTOT", 100}}, {}, 1000, 0, 0, 0,
       950, 904.76, 162.86},
      // Freight charged apart (not in the note) is no part of the value.
      {"frete fora da nota", {{"TIPFRETE", "N"}, {"VLRFRETE", 50}}, {}, 1000, 0, 0, 0, 1000, 1000, 180},
      // The ST the totals added bears no ICMS.
      {"st somado", {{"VLRDESCTOT", 100}}, {}, 1040, 40, 0, 0, 940, 900, 162},
      // IPI outside the value; the accessory IPI is added back, the
      // accessory ST stays in.
      {"somaripi N", {{"VLRIPI", 100}, {"VLRSEG", 20}}, {{"SOMARIPI", "N"}}, 1100, 0, 5, 3, 1028, 1000, 180},
      {"somaripi S", {{"VLRIPI", 100}, {"VLRSEG", 20}}, {{"SOMARIPI", "S"}}, 1100, 0, 5, 3, 1128, 1000, 180},
      // Withheld IRF, INSS and ISS come off the value and off the part
      // outside the base: the base is unchanged.
      {"retidos",
       {{"VLRIRF", 15}, {"IRFRETIDO", "S"}, {"VLRINSS", 11}, {"ISSRETIDO", "S"}, {"VLRISS", 7}}, {}, 1000, 0, 0, 0,
       967, 1000, 180},
      // Retention flags off: only the IRF comes off.
      {"nao retidos", {{"VLRIRF", 15}, {"VLRINSS", 11}, {"VLRISS", 7}}, {}, 1000, 0, 0, 0, 985, 1000, 180},
      // Packaging in the note: its IPI stays out of the ICMS base.
      {"embalagem", {{"TIPIPIEMB", "I"}, {"VLREMB", 30}, {"IPIEMB", 3}}, {}, 1000, 0, 0, 0, 1033, 1000, 180},
      // Interest in the ICMS base by the TOP: the header base keeps the
      // goods' share, 1,000 x 1,000 / 1,010.
      {"juro proporcional", {{"VLRJURO", 10}, {"VLRDESCTOT", 10}}, {{"ICMSPROPJURO", "S"}}, 1000, 0, 0, 0, 1000,
       990.1, 178.22},
  };
  qint64 nuNota = 100;
  int codTop = 10;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TOP(codTop, QStringLiteral("V"), c.top);
    QVariantMap cab{{"CODPARC", 0}, {"BASEICMS", 1000}, {"VLRICMS", 180}};
    cab.insert(c.cab);
    Nota(nuNota, codTop, QStringLiteral("V"), cab);
    Motor().TotalIPIAcessorios = Dec(c.ipiAcess);
    Motor().TotalSTAcessorios = Dec(c.stAcess);
    EXPECT_NEAR(Calcula(nuNota, c.itens, "N", c.stSomado), c.total, 1e-9);
    EXPECT_NEAR(Cab("BASEICMS"), c.baseICMS, 1e-9);
    EXPECT_NEAR(Cab("VLRICMS"), c.vlrICMS, 1e-9);
    EXPECT_TRUE(Motor().TotalIPIAcessorios.Zero());
    EXPECT_TRUE(Motor().TotalSTAcessorios.Zero());
    Motor().queTGFCAB->Cancel();
    ++nuNota;
    ++codTop;
  }
}

// Packaging IPI bears ICMS only when the IPI is in the base and the company
// allows it.
TEST_P(ValorNotaTest, IPIEmbalagemNaBaseICMS) {
  TOP(10, QStringLiteral("V"));
  Nota(100, 10, QStringLiteral("V"),
       {{"TIPIPIEMB", "I"}, {"VLREMB", 30}, {"IPIEMB", 3}, {"BASEICMS", 1000}, {"VLRICMS", 180}});
  // Company without IPI in the base: the packaging IPI stays out, the base
  // already matches.
  EXPECT_NEAR(Calcula(100, 1000, "S"), 1033, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 1000, 1e-9);
  Motor().queTGFCAB->Cancel();
  Exec(QStringLiteral("UPDATE TGFEMP SET IPIINCICMS = 'S' WHERE CODEMP = 1"));
  // Both on: the packaging IPI bears ICMS; with a discount of 10 the base
  // becomes 1,000 x 1,023 / 1,033.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 10 WHERE NUNOTA = 100"));
  EXPECT_NEAR(Calcula(100, 1000, "S"), 1023, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 990.32, 1e-9);
  EXPECT_NEAR(Cab("VLRICMS"), 178.26, 1e-9);
  Motor().queTGFCAB->Cancel();
}

// Indemnity of a sale by the TOP's ATUALINDENIZ: a debit at the partner's
// percentage (the company's when the partner has none) capped by its
// balance, a credit at the credit percentage, none clears it.
TEST_P(ValorNotaTest, IndenizacaoDebitoCreditoENenhuma) {
  Exec(QStringLiteral("UPDATE TGFEMP SET MAXDEBINDENIZ = 3, MAXCREDINDENIZ = 4 WHERE CODEMP = 1"));
  const struct {
    const char* caso;
    int atual;
    QVariant maxDeb, maxCred;
    double saldo;
    QVariant indeniz;
    std::optional<double> esperado;
    double total;
  } casos[] = {
      {"debito limitado pelo saldo", -1, 2, {}, 5, 0, 5, 995},
      {"debito pelo percentual", -1, 2, {}, 100, 0, 20, 980},
      {"debito ja gravado maior que o percentual", -1, 2, {}, 0, 25, 20, 980},
      {"debito pela empresa", -1, {}, {}, 100, {}, 30, 970},
      {"debito saldo zero", -1, 2, {}, 0, 0, 0, 1000},
      {"credito", 1, {}, 1.5, 0, 0, 15, 1000},
      {"credito pela empresa", 1, {}, {}, 0, 0, 40, 1000},
      {"nenhuma limpa", 0, 2, 2, 0, 7, std::nullopt, 1000},
  };
  qint64 nuNota = 100;
  int cod = 10;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TOP(cod, QStringLiteral("V"), {{"ATUALINDENIZ", c.atual}});
    Parceiro(cod, {{"MAXDEBINDENIZ", c.maxDeb}, {"MAXCREDINDENIZ", c.maxCred}, {"SALDOINDENIZ", c.saldo}});
    Nota(nuNota, cod, QStringLiteral("V"), {{"CODPARC", cod}, {"VLRINDENIZ", c.indeniz}});
    EXPECT_NEAR(Calcula(nuNota, 1000), c.total, 1e-9);
    if (c.esperado) {
      EXPECT_FALSE(Campo("VLRINDENIZ").IsNull());
      EXPECT_NEAR(Cab("VLRINDENIZ"), *c.esperado, 1e-9);
    } else {
      EXPECT_TRUE(Campo("VLRINDENIZ").IsNull());
    }
    Motor().queTGFCAB->Post();
    if (c.esperado)
      EXPECT_NEAR(Valor(QStringLiteral("SELECT VLRINDENIZ FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)).toDouble(),
                  *c.esperado, 1e-9);
    ++nuNota;
    ++cod;
  }
}

// Once the indemnity was spread over the items a change is refused; an
// unchanged indemnity passes and the spread part counts in the value.
TEST_P(ValorNotaTest, IndenizacaoJaRateada) {
  TOP(10, QStringLiteral("V"), {{"ATUALINDENIZ", -1}});
  TOP(11, QStringLiteral("V"), {{"ATUALINDENIZ", 0}});
  Parceiro(7, {{"MAXDEBINDENIZ", 2}, {"SALDOINDENIZ", 100}});
  const QString msg =
      QString::fromUtf8("Indenização já foi rateada entre os itens, esta nota não pode mais alterar seus valores.");
  Nota(100, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRINDENIZ", 0}, {"VLRINDENIZDIST", 10}});
  EXPECT_EQ(Msg([&] { Calcula(100, 1000); }), msg);
  EXPECT_EQ(Motor().queTGFCAB->State(), db::DataSetState::Browse);
  Nota(101, 11, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRINDENIZ", 5}, {"VLRINDENIZDIST", 10}});
  EXPECT_EQ(Msg([&] { Calcula(101, 1000); }), msg);

  Nota(102, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRINDENIZ", 20}, {"VLRINDENIZDIST", 20}});
  EXPECT_NEAR(Calcula(102, 1000), 1000, 1e-9);  // 1,000 - 20 + 20
  EXPECT_NEAR(Cab("VLRINDENIZ"), 20, 1e-9);
  Motor().queTGFCAB->Cancel();
}

// A return under a crediting TOP gives back the part of its one origin's
// indemnity that its value covers; items from two notes are refused.
TEST_P(ValorNotaTest, IndenizacaoDevolucao) {
  TOP(10, QStringLiteral("V"));
  TOP(20, QStringLiteral("D"), {{"ATUALINDENIZ", 1}});
  Parceiro(7, {{"MAXCREDINDENIZ", 5}});
  Nota(500, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRNOTA", 1000}, {"VLRINDENIZ", 50}});
  Nota(501, 20, QStringLiteral("D"), {{"CODPARC", 7}, {"VLRINDENIZ", 9}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 501}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 1}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 501}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 2}});
  // A link to the note itself is no origin.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 501}, {"SEQUENCIA", 3}, {"NUNOTAORIG", 501}, {"SEQUENCIAORIG", 1}});
  const struct {
    double itens, indeniz;
  } casos[] = {
      {400, 0},    // X = 50 + 1,000 - 400 = 650, not below 50
      {1030, 30},  // X = 20: 50 - 20
      {2000, 50},  // X = -950: capped at the origin's 50
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.itens);
    EXPECT_NEAR(Calcula(501, c.itens), c.itens, 1e-9);  // the value is not touched
    EXPECT_NEAR(Cab("VLRINDENIZ"), c.indeniz, 1e-9);
    Motor().queTGFCAB->Cancel();
  }

  Nota(502, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRNOTA", 300}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 501}, {"SEQUENCIA", 4}, {"NUNOTAORIG", 502}, {"SEQUENCIAORIG", 1}});
  EXPECT_EQ(Msg([&] { Calcula(501, 1000); }), QString::fromUtf8("Devolução com indenização deve ter UMA única origem."));
  Motor().queTGFCAB->Cancel();
  // Without any origin either.
  Nota(503, 20, QStringLiteral("D"), {{"CODPARC", 7}});
  EXPECT_EQ(Msg([&] { Calcula(503, 1000); }), QString::fromUtf8("Devolução com indenização deve ter UMA única origem."));
}

// The note's other taxes count in the value and in the part bearing ICMS;
// a confirmed note also runs its contributions and accessory taxes.
TEST_P(ValorNotaTest, OutrosImpostosENotaConfirmada) {
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 1}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 2}, {"ATIVO", "S"}});
  TOP(10, QStringLiteral("V"));
  Produto(1);
  const char* status[] = {"A", "L"};
  qint64 nuNota = 100;
  for (const char* s : status) {
    SCOPED_TRACE(s);
    Nota(nuNota, 10, QStringLiteral("V"),
         {{"STATUSNOTA", s}, {"BASEICMS", 1000}, {"VLRICMS", 180}, {"VLRDESCTOT", 10}});
    Item(nuNota, 1, 1, 10, 100);
    Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 0}, {"CODIMP", 1}, {"VALOR", 12}, {"TIPIMP", 1}});
    Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 0}, {"CODIMP", 2}, {"VALOR", 2}, {"TIPIMP", -1}});
    // T = 1,000 - 10 + 12 - 2 = 1,000 and A = 1,010: the base takes the
    // goods' share, 1,000 x 1,000 / 1,010.
    EXPECT_NEAR(Calcula(nuNota, 1000), 1000, 1e-9);
    EXPECT_NEAR(Cab("BASEICMS"), 990.1, 1e-9);
    EXPECT_NEAR(Cab("VLRICMS"), 178.22, 1e-9);
    Motor().queTGFCAB->Cancel();
    ++nuNota;
  }
}

// Insurance bears ICMS by the TOP's ICMSPROPSEG, else by SEGINCICMS (on
// unless "N"); outside the base the header base follows the goods.
TEST_P(ValorNotaTest, SeguroNaBaseICMS) {
  ParamLogico(QStringLiteral("SEGINCICMS"), "N");
  CarregarParamComerciais(true);
  TOP(10, QStringLiteral("V"), {{"ICMSPROPSEG", "N"}});
  TOP(11, QStringLiteral("V"), {{"ICMSPROPSEG", "S"}});
  const QVariantMap cab{{"VLRSEG", 20}, {"VLRDESCTOT", 10}, {"BASEICMS", 1000}, {"VLRICMS", 180}};
  Nota(100, 10, QStringLiteral("V"), cab);
  Nota(101, 11, QStringLiteral("V"), cab);
  // Outside: T 1,010, N 20, base 1,000 x 990 / 1,000.
  EXPECT_NEAR(Calcula(100, 1000), 1010, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 990, 1e-9);
  EXPECT_NEAR(Cab("VLRICMS"), 178.2, 1e-9);
  Motor().queTGFCAB->Cancel();
  // Inside by the TOP: base 1,000 x 1,010 / 1,020.
  EXPECT_NEAR(Calcula(101, 1000), 1010, 1e-9);
  EXPECT_NEAR(Cab("BASEICMS"), 990.2, 1e-9);
  EXPECT_NEAR(Cab("VLRICMS"), 178.24, 1e-9);
  Motor().queTGFCAB->Cancel();
}

}  // namespace

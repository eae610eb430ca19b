#include <gtest/gtest.h>

#include <tuple>

#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class ImpostoISSTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(7);
    Parceiro(8, {{"RETEMINSS", "S"}});  // carrier
    Produto(1);
    Produto(2, {{"USOPROD", "S"}, {"TEMISS", "S"}});
    Empresa({});
  }
  // The commercial settings of company 1 (ISS computed by city rules).
  void Empresa(const QVariantMap& extra) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    QVariantMap c{{"CALCISS", "S"}};
    c.insert(extra);
    for (auto it = c.cbegin(); it != c.cend(); ++it)
      Exec(QStringLiteral("UPDATE TGFEMP SET %1 = :V WHERE CODEMP = 1").arg(it.key()),
           {{QStringLiteral("V"), {it.value()}}});
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  double Cab(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)).AsFloat(); }
  QString Msg(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
};
DV_DB_TEST_SUITE(ImpostoISSTest);

// ISS per service item: the city's rate over the item less its discount
// and the base reduction, the taxation code bent by the header's retention,
// goods items left out.
TEST_P(ImpostoISSTest, ISSPorItemDeServico) {
  TOP(10, QStringLiteral("V"), {{"TEMISS", "S"}, {"CALCICMS", "S"}, {"CODCFPS", 77}});
  const struct {
    const char* retido;
    int codTribRegra;
    const char* tipoDed;
    double percDed;
    double base, iss;
    int codTrib;
  } casos[] = {
      {"N", 0, "", 0, 90, 4.5, 0},      // 100 - 10 of discount, 5 %
      {"S", 0, "", 0, 90, 4.5, 1},      // retained: taxation 0 becomes 1
      {"N", 1, "", 0, 90, 4.5, 0},      // not retained: taxation 1 becomes 0
      {"N", 0, "M", 40, 54, 2.7, 0},    // base reduced by 40 % (36.00)
      {"N", 0, "", 40, 90, 4.5, 0},     // a reduction without its kind is ignored
  };
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(nuNota);
    Exec(QStringLiteral("DELETE FROM TGFISS"));
    Insere(QStringLiteral("TGFISS"), {{"CODCID", 10}, {"CODPROD", 2}, {"CODEMP", 0}, {"CODTRIBISS", c.codTribRegra},
                                       {"PERCINSS", 5}, {"TIPODEDUCAO", c.tipoDed}, {"PERCDEDUCAO", c.percDed}});
    Nota(nuNota, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"CODCID", 10}, {"ISSRETIDO", c.retido}});
    Item(nuNota, 1, 1, 1, 50);
    Item(nuNota, 2, 2, 1, 100, {{"USOPROD", "S"}, {"VLRDESC", 10}});
    Motor().CarregaNota(nuNota);
    Motor().CalculaISS(*Motor().queTGFCAB);
    EXPECT_DOUBLE_EQ(Cab("BASEISS"), c.base);
    EXPECT_DOUBLE_EQ(Cab("VLRISS"), c.iss);
    Motor().queTGFCAB->Post();
    const QString din = QStringLiteral(" FROM TGFDIN WHERE NUNOTA = %1 AND CODIMP = 4 AND CODINC = 2").arg(nuNota);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*)") + din).toInt(), 1);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASE") + din), 90);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASERED") + din), c.base);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VALOR") + din), c.iss);
    const QString ite = QStringLiteral(" FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 2").arg(nuNota);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODTRIBISS") + ite).toInt(), c.codTrib);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFPS") + ite).toInt(), 77);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRISS") + ite), c.iss);
    ++nuNota;
  }

  // Goods only: no records, zero totals, even over stale header values.
  Nota(200, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"CODCID", 10}, {"BASEISS", 5}, {"VLRISS", 1}});
  Item(200, 1, 1, 1, 50);
  Motor().CarregaNota(200);
  Motor().CalculaISS(*Motor().queTGFCAB);
  EXPECT_DOUBLE_EQ(Cab("BASEISS"), 0);
  EXPECT_DOUBLE_EQ(Cab("VLRISS"), 0);
  Motor().queTGFCAB->Cancel();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 200")).toInt(), 0);
}

// The service discount of the header is shared over the services; the
// refusals of a discount above the services and of typed ISS for a Simples
// Nacional company.
TEST_P(ImpostoISSTest, ISSDescontoDosServicosERecusas) {
  TOP(10, QStringLiteral("V"), {{"TEMISS", "S"}, {"CALCICMS", "S"}});
  Insere(QStringLiteral("TGFISS"), {{"CODCID", 10}, {"CODPROD", 2}, {"CODEMP", 0}, {"PERCINSS", 2}});
  Nota(300, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"CODCID", 10}, {"VLRDESCSERV", 50}});
  Item(300, 1, 2, 1, 100, {{"USOPROD", "S"}});
  Item(300, 2, 2, 1, 150, {{"USOPROD", "S"}, {"VLRDESC", 50}});
  Motor().CarregaNota(300);
  Motor().CalculaISS(*Motor().queTGFCAB);
  EXPECT_DOUBLE_EQ(Cab("BASEISS"), 150);  // factor 1 - 50 / 200: 75 + 75
  EXPECT_DOUBLE_EQ(Cab("VLRISS"), 3);
  Motor().queTGFCAB->Cancel();

  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCSERV = 200.01 WHERE NUNOTA = 300"));
  Motor().CarregaNota(300);
  EXPECT_EQ(Msg([&] { Motor().CalculaISS(*Motor().queTGFCAB); }),
            QString::fromUtf8("Desconto dos serviços no total na nota é maior que o total dos serviços."));
  Motor().queTGFCAB->Cancel();

  TOP(11, QStringLiteral("V"), {{"TEMISS", "S"}, {"CALCICMS", "B"}});
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S' WHERE CODEMP = 1"));
  Nota(301, 11, QStringLiteral("V"), {{"CODPARC", 7}});
  Item(301, 1, 2, 1, 100, {{"USOPROD", "S"}});
  Motor().CarregaNota(301);
  EXPECT_EQ(Msg([&] { Motor().CalculaISS(*Motor().queTGFCAB); }),
            QString::fromUtf8("Cálculo do ISS: sistema não preparado para opção \"Não calcula e digita\" para uma "
                              "Empresa do Simples Nacional."));
  Motor().queTGFCAB->Cancel();
}

// The rounding residue of one rate goes to the record of greatest base and
// to the header; typed values (TOP CALCICMS "D") are kept as typed.
TEST_P(ImpostoISSTest, ISSResiduoPorAliquotaEDigitado) {
  TOP(10, QStringLiteral("V"), {{"TEMISS", "S"}, {"CALCICMS", "D"}});
  Insere(QStringLiteral("TGFISS"), {{"CODCID", 10}, {"CODPROD", 2}, {"CODEMP", 0}, {"PERCINSS", 5}});
  Nota(310, 10, QStringLiteral("V"), {{"CODPARC", 7}, {"CODCID", 10}});
  Item(310, 1, 2, 1, 0.33, {{"USOPROD", "S"}});
  Item(310, 2, 2, 1, 0.34, {{"USOPROD", "S"}});
  Item(310, 3, 2, 1, 40, {{"USOPROD", "S"}, {"BASEISS", 40}, {"ALIQISS", 3}, {"VLRISS", 1.2}});
  Motor().CarregaNota(310);
  Motor().CalculaISS(*Motor().queTGFCAB);
  // 0.02 + 0.02 per item, 0.67 x 5 % = 0.03 over both: the 0.01 comes off
  // the greater base.
  EXPECT_DOUBLE_EQ(Cab("BASEISS"), 40.67);
  EXPECT_NEAR(Cab("VLRISS"), 1.23, 1e-9);
  Motor().queTGFCAB->Post();
  auto valor = [&](int s) {
    return Num(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 310 AND CODIMP = 4 AND SEQUENCIA = %1").arg(s));
  };
  EXPECT_NEAR(valor(1), 0.02, 1e-9);
  EXPECT_NEAR(valor(2), 0.01, 1e-9);
  EXPECT_NEAR(valor(3), 1.2, 1e-9);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRISS FROM TGFITE WHERE NUNOTA = 310 AND SEQUENCIA = 3")), 1.2, 1e-9);
}

// INSS: a contract's confirmed inputs of the DTREF2 month are deducted from
// the bases in proportion, the largest base last taking the rest; a
// deduction above the bases leaves them all at 0; the minimum INSS total
// drops the tax; Funrural only for companies that calculate it.
TEST_P(ImpostoISSTest, INSSComDeducaoDeContrato) {
  Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPSREQCON'"));
  ParamTexto(QStringLiteral("TOPSREQCON"), QStringLiteral("30"));
  Parceiro(9, {{"CALCINSS", "S"}});
  Produto(3, {{"TEMINSS", "S"}, {"PERCINSS", 11}});
  Produto(4, {{"TEMINSS", "S"}, {"PERCINSS", 11}, {"REDBASEINSS", 0}});
  TOP(10, QStringLiteral("V"), {{"TEMVAVTCON", "S"}});
  TOP(30, QStringLiteral("C"));
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 5}, {"CODPROJ", 3}});

  const struct {
    double insumos;   // confirmed input of the month
    double foraMes;   // confirmed input on the first day of the next month
    double minimo;    // VLRCALCINSS
    double base1, base2, valor;
  } casos[] = {
      {200, 900, 0, 50, 150, 22},     // 100/400 x 200 = 50; the last takes 150
      {1000, 0, 0, 0, 0, 0},          // larger than both bases
      {0, 0, 0, 100, 300, 44},        // nothing to deduct
      {0, 0, 44.01, 0, 0, 0},         // below the minimum: no INSS
  };
  qint64 nuNota = 400;
  for (const auto& c : casos) {
    SCOPED_TRACE(nuNota);
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE CODTIPOPER = 30"));
    Nota(nuNota + 50, 30, QStringLiteral("C"),
         {{"STATUSNOTA", "L"}, {"NUMCONTRATO", 5}, {"DTNEG", Dt(2026, 11, 30)}, {"VLRNOTA", c.insumos}});
    Nota(nuNota + 60, 30, QStringLiteral("C"),
         {{"STATUSNOTA", "L"}, {"NUMCONTRATO", 5}, {"DTNEG", Dt(2026, 12, 1)}, {"VLRNOTA", c.foraMes}});
    Nota(nuNota, 10, QStringLiteral("V"), {{"CODPARC", 9}, {"NUMCONTRATO", 5}, {"DTREF2", Dt(2026, 11, 15)}});
    Item(nuNota, 1, 4, 1, 300);
    Item(nuNota, 2, 3, 1, 100);
    ParamComerciais.VlrCalcINSS = c.minimo;
    Motor().CarregaNota(nuNota);
    Motor().CalculaINSS(*Motor().queTGFCAB, true);
    EXPECT_DOUBLE_EQ(Cab("BASEINSS"), c.base1 + c.base2);
    EXPECT_DOUBLE_EQ(Cab("VLRINSS"), c.valor);
    Motor().queTGFCAB->Post();
    const QString din = QStringLiteral(" FROM TGFDIN WHERE NUNOTA = %1 AND CODIMP = 5 AND CODINC = 0").arg(nuNota);
    if (c.minimo > 0) {
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*)") + din).toInt(), 0);
    } else {
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASERED") + din + QStringLiteral(" AND SEQUENCIA = 2")), c.base1);
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASERED") + din + QStringLiteral(" AND SEQUENCIA = 1")), c.base2);
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASE") + din + QStringLiteral(" AND SEQUENCIA = 1")), 300);
    }
    ++nuNota;
  }
}

TEST_P(ImpostoISSTest, INSSDeducaoPorNatureza) {
  Parceiro(9, {{"CALCINSS", "S"}});
  Produto(3, {{"TEMINSS", "S"}, {"PERCINSS", 10}});
  TOP(10, QStringLiteral("V"), {{"TEMVAVTCON", "S"}});
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 5}, {"CODPROJ", 3}});
  ParamInteiro(QStringLiteral("NATVT"), 50);
  ParamInteiro(QStringLiteral("NATVA"), 60);
  auto titulo = [&](int nuFin, int codNat, int codProj, double valor, const QVariant& dtNeg) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", 1}, {"RECDESP", -1}, {"CODPARC", 7},
                                       {"CODNAT", codNat}, {"CODPROJ", codProj}, {"VLRDESDOB", valor},
                                       {"DTNEG", dtNeg}, {"DTVENC", dtNeg}, {"DHMOV", DtHr(2026, 10, 1)}});
  };
  titulo(1, 50, 3, 40, Dt(2026, 11, 30));   // counted
  titulo(2, 50, 3, 500, Dt(2026, 12, 1));   // next month
  titulo(3, 50, 4, 500, Dt(2026, 11, 10));  // another project
  titulo(4, 60, 3, 25, Dt(2026, 10, 1));    // NATVA in the DTREF3 month
  Nota(450, 10, QStringLiteral("V"),
       {{"CODPARC", 9}, {"NUMCONTRATO", 5}, {"DTREF2", Dt(2026, 11, 1)}, {"DTREF3", Dt(2026, 10, 31)}});
  Item(450, 1, 3, 1, 100);
  Motor().CarregaNota(450);
  Motor().CalculaINSS(*Motor().queTGFCAB, true);
  EXPECT_DOUBLE_EQ(Cab("BASEINSS"), 35);  // 100 - 40 - 25
  EXPECT_DOUBLE_EQ(Cab("VLRINSS"), 3.5);
  Motor().queTGFCAB->Cancel();
}

TEST_P(ImpostoISSTest, INSSReducaoDoParceiroEFunrural) {
  ParamLogico(QStringLiteral("TEMFUNRURAL"), "S");
  Parceiro(9, {{"CALCINSS", "S"}, {"PERCREDINSS", 9}});
  Produto(3, {{"TEMINSS", "S"}, {"PERCINSS", 11}, {"REDBASEINSS", 50}});
  TOP(10, QStringLiteral("V"));
  Nota(500, 10, QStringLiteral("V"), {{"CODPARC", 9}, {"IRFRETIDO", "S"}, {"VLRINSS", 3}});
  Item(500, 1, 3, 1, 201);
  // The company does not calculate Funrural: nothing, the header zeroed.
  Motor().CarregaNota(500);
  Motor().CalculaINSS(*Motor().queTGFCAB, true);
  EXPECT_DOUBLE_EQ(Cab("VLRINSS"), 0);
  Motor().queTGFCAB->Cancel();

  Empresa({{"CALCFUNRURAL", "S"}});
  Motor().CarregaNota(500);
  Motor().CalculaINSS(*Motor().queTGFCAB, true);
  EXPECT_DOUBLE_EQ(Cab("BASEINSS"), 100.5);  // 201 reduced by half
  EXPECT_DOUBLE_EQ(Cab("VLRINSS"), 2.01);    // 2 % (11 - 9)
  Motor().queTGFCAB->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO FROM TGFDIN WHERE NUNOTA = 500 AND CODIMP = 5")).toInt(), -1);
}

// Freight IRRF by the configured formula over the header; only for sales
// with freight, a company that calculates it and a withholding carrier; up
// to the minimum IRF nothing is withheld.
TEST_P(ImpostoISSTest, IRRFDoFretePorFormula) {
  ParamTexto(QStringLiteral("FORMIRFFRETE"), QStringLiteral("&queTGFCAB.VLRFRETE * 1.5 / 100&"));
  Empresa({{"CALCIRRF", "S"}});
  TOP(10, QStringLiteral("V"));
  TOP(11, QStringLiteral("C"));
  const struct {
    int top;
    const char* tipMov;
    double frete;
    int transp;
    double minimo;
    double esperado;
  } casos[] = {
      {10, "V", 1000, 8, 0, 15},   // 1.5 % of the freight
      {10, "V", 1000, 8, 15, 0},   // equal to the minimum: not withheld
      {10, "V", 1000, 8, 14.99, 15},
      {10, "V", 2000.5, 8, 0, 30.01},  // another header: 30.0075
      {10, "V", 1000, 7, 0, 0},    // carrier without withholding
      {10, "V", 0, 8, 0, 0},       // no freight
      {11, "C", 1000, 8, 0, 9.99}, // purchases: VLRIRF left as it was
  };
  qint64 nuNota = 600;
  for (const auto& c : casos) {
    SCOPED_TRACE(nuNota);
    Nota(nuNota, c.top, QString::fromLatin1(c.tipMov),
         {{"CODPARC", 7}, {"VLRFRETE", c.frete}, {"CODPARCTRANSP", c.transp}, {"VLRIRF", 9.99}});
    ParamComerciais.VlrCalIRRF = c.minimo;
    Motor().CarregaNota(nuNota);
    EXPECT_DOUBLE_EQ(Motor().CalculaIRRFFrete(*Motor().queTGFCAB), 0) << "not in edit";
    Motor().queTGFCAB->Edit();
    const double v = Motor().CalculaIRRFFrete(*Motor().queTGFCAB);
    EXPECT_DOUBLE_EQ(Cab("VLRIRF"), c.esperado);
    if (QLatin1String(c.tipMov) == QLatin1String("V")) EXPECT_DOUBLE_EQ(v, c.esperado);
    Motor().queTGFCAB->Cancel();
    ++nuNota;
  }
}

// ---- consistency of tax records ------------------------------------------------------

class ImpostoISSConsistenciaTest : public ImpostoISSTest {
 protected:
  void SetUp() override {
    ImpostoISSTest::SetUp();
    Empresa({{"NFE", "1"}});
    TOP(20, QStringLiteral("V"), {{"NFE", "N"}, {"AGRUPAPRODNFE", "S"}, {"DIGINFIMPORTA", "N"}});
  }
  void Din(qint64 nuNota, int seq, int codImp, double base, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"CODIMP", codImp}, {"CODINC", 1},
                  {"BASE", base},     {"BASERED", base}, {"VALOR", valor},    {"ALIQUOTA", 18},
                  {"DIGITADO", "N"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFDIN"), c);
  }
  // PIS and COFINS rows of an item.
  void PisCofins(qint64 nuNota, int seq) {
    Din(nuNota, seq, 6, 10, 0.17);
    Din(nuNota, seq, 7, 10, 0.76);
  }
  QString Valida(qint64 nuNota) {
    QString m;
    Motor().ValidaImpostosNFe(nuNota, m);
    return m;
  }
};
DV_DB_TEST_SUITE(ImpostoISSConsistenciaTest);

TEST_P(ImpostoISSConsistenciaTest, HeaderAgainstTaxRecords) {
  const QString prefixo = QString::fromUtf8("Validação da TGFDIN. Nota Nro.Único: 700.\n\r");
  const QString sufixo = QStringLiteral(".\n\r Procure o administrador do sistema.");
  Nota(700, 20, QStringLiteral("V"), {{"BASEICMS", 0}, {"VLRICMS", 0}});
  Item(700, 1, 1, 1, 10, {{"VLRICMS", 0.01}});
  Din(700, 1, 1, 0.06, 0.01);
  PisCofins(700, 1);
  // Header VLRICMS 0 against rows of 0.01: refused with " VALOR ICMS".
  EXPECT_EQ(Valida(700), prefixo + QString::fromUtf8(" Problemas no cálculo dos seguintes Impostos: VALOR ICMS") + sufixo);
  EXPECT_EQ(Msg([&] { Motor().VerificaImpostosNFe(700); }),
            prefixo + QString::fromUtf8(" Problemas no cálculo dos seguintes Impostos: VALOR ICMS") + sufixo);
  // Both sides to the cent: less than half a cent is no difference.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRICMS = 0.0149, BASEICMS = 0.06 WHERE NUNOTA = 700"));
  EXPECT_EQ(Valida(700), QString());
  EXPECT_NO_THROW(Motor().VerificaImpostosNFe(700));
  // A wrong base counts only with a value; without PIS and COFINS rows.
  Exec(QStringLiteral("UPDATE TGFCAB SET BASEICMS = 1 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 700 AND CODIMP IN (6, 7)"));
  EXPECT_EQ(Valida(700),
            prefixo + QString::fromUtf8(" Problemas no cálculo dos seguintes Impostos: BASE ICMS, PIS, COFINS") + sufixo);
  // Not an NF-e, or note 0: nothing to check.
  TOP(21, QStringLiteral("V"), {{"NFE", "S"}});
  Nota(701, 21, QStringLiteral("V"), {{"VLRICMS", 5}});
  EXPECT_EQ(Valida(701), QString());
  EXPECT_EQ(Valida(0), QString());
  // No tax records at all: the note is there, its items' taxes are not.
  Nota(702, 20, QStringLiteral("V"));
  EXPECT_EQ(Valida(702), QString::fromUtf8("Validação da TGFDIN. Nota Nro.Único: 702.\n\rOs itens da nota não têm impostos "
                                           "calculados (ICMS, PIS e COFINS em TGFDIN): confira as regras de impostos dos "
                                           "produtos e do tipo de operação."));
}

// A grouped NF-e line of ICMS 0.04 over rows of 0.02 and 0.05: the 0.03
// comes off the rows in order of base, 0.02 from the first, 0.01 from the
// second; items and header follow.
TEST_P(ImpostoISSConsistenciaTest, AgrupamentoNFe) {
  Nota(710, 20, QStringLiteral("V"), {{"VLRICMS", 0.07}, {"BASEICMS", 0.22}});
  Item(710, 1, 1, 1, 10, {{"VLRICMS", 0.02}, {"CODTRIB", 0}, {"CODCFO", 5102}});
  Item(710, 2, 1, 1, 10, {{"VLRICMS", 0.05}, {"CODTRIB", 0}, {"CODCFO", 5102}});
  Item(710, 3, 1, 1, 20, {{"VLRICMS", 0.05}, {"CODTRIB", 0}, {"CODCFO", 5102}});  // another unit price
  Din(710, 1, 1, 0.15, 0.02);
  Din(710, 2, 1, 0.07, 0.05);
  Din(710, 3, 1, 0.01, 0.05);
  EXPECT_TRUE(Motor().AjustaAgrupamentoNFe(710));
  auto din = [&](int s) {
    return Num(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 710 AND CODIMP = 1 AND SEQUENCIA = %1").arg(s));
  };
  auto ite = [&](int s) {
    return Num(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 710 AND SEQUENCIA = %1").arg(s));
  };
  EXPECT_NEAR(din(1), 0, 1e-9);
  EXPECT_NEAR(din(2), 0.04, 1e-9);
  EXPECT_NEAR(ite(1), 0, 1e-9);
  EXPECT_NEAR(ite(2), 0.04, 1e-9);
  // The third line alone: 0.01 x 18 % rounds to 0.00, its 0.05 goes.
  EXPECT_NEAR(din(3), 0, 1e-9);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 710")), 0.07 - 0.03 - 0.05, 1e-9);
  // Settled: nothing more to do.
  EXPECT_FALSE(Motor().AjustaAgrupamentoNFe(710));

  // A positive difference goes to the row of greatest base.
  Nota(711, 20, QStringLiteral("V"), {{"VLRICMS", 0.02}});
  Item(711, 1, 1, 1, 10, {{"VLRICMS", 0.01}});
  Item(711, 2, 1, 1, 10, {{"VLRICMS", 0.01}});
  Din(711, 1, 1, 0.10, 0.01);
  Din(711, 2, 1, 0.12, 0.01);
  EXPECT_TRUE(Motor().AjustaAgrupamentoNFe(711));
  EXPECT_NEAR(Num(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 711 AND SEQUENCIA = 2")), 0.03, 1e-9);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 711")), 0.04, 1e-9);

  // No row whose value is its item's ICMS: refused.
  Nota(712, 20, QStringLiteral("V"));
  Item(712, 1, 1, 1, 10, {{"VLRICMS", 0.99}, {"CODCFO", 5102}});
  Din(712, 1, 1, 0.10, 0.01);
  EXPECT_TRUE(Msg([&] { Motor().AjustaAgrupamentoNFe(712); })
                  .startsWith(QString::fromUtf8("Rotina de ajustar agrupamento de produtos, linha não encontrada para "
                                                "o ajuste.\r\nNroÚnico: 712. Produto: 1.")));
}

// A fiscal coupon's ICMS per reduced rate: the residue against the rate over
// the summed base, truncated to the cent, is taken from the item of greatest
// base (the highest sequence among equals).
TEST_P(ImpostoISSConsistenciaTest, ResiduoICMSCupom) {
  TOP(30, QStringLiteral("V"));
  Nota(800, 30, QStringLiteral("V"), {{"SERIENOTA", "CF"}});
  Item(800, 1, 1, 1, 10.01, {{"ALIQICMSRED", 18}, {"BASEICMS", 10.01}, {"VLRICMS", 1.81}});
  Item(800, 2, 1, 1, 10.01, {{"ALIQICMSRED", 18}, {"BASEICMS", 10.01}, {"VLRICMS", 1.80}});
  Item(800, 3, 1, 1, 5, {{"ALIQICMSRED", 18}, {"BASEICMS", 5}, {"VLRICMS", 0.90}});
  // 3.39 x 7 % = 0.2373: truncated 0.23 (rounding would keep 0.24).
  Item(800, 4, 1, 1, 3.39, {{"ALIQICMSRED", 7}, {"BASEICMS", 3.39}, {"VLRICMS", 0.24}});
  Motor().AjustaICMSCupom(800);
  auto icms = [&](int s) {
    return Num(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 800 AND SEQUENCIA = %1").arg(s));
  };
  EXPECT_NEAR(icms(1), 1.81, 1e-9);
  EXPECT_NEAR(icms(2), 1.79, 1e-9);
  EXPECT_NEAR(icms(3), 0.90, 1e-9);
  EXPECT_NEAR(icms(4), 0.23, 1e-9);
  // Another series is no coupon.
  Nota(801, 30, QStringLiteral("V"), {{"SERIENOTA", "1"}});
  Item(801, 1, 1, 1, 3.39, {{"ALIQICMSRED", 7}, {"BASEICMS", 3.39}, {"VLRICMS", 0.24}});
  Motor().AjustaICMSCupom(801);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 801")), 0.24, 1e-9);
}

// An order's last item absorbs the difference between the items' quantity
// x unit price and the note total, once per note; other notes are left.
TEST_P(ImpostoISSConsistenciaTest, TotalDosItensDoPedido) {
  TOP(40, QStringLiteral("P"));
  TOP(41, QStringLiteral("V"));
  for (const auto& [nuNota, top, tipMov] :
       {std::tuple{900, 40, "P"}, std::tuple{901, 41, "V"}}) {
    Nota(nuNota, top, QString::fromLatin1(tipMov), {{"VLRNOTA", 15}});
    Item(nuNota, 1, 1, 3, 3.34, {{"VLRTOT", 10}});
    Item(nuNota, 2, 1, 2, 2.5);
  }
  const QString ite = QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = %2 AND SEQUENCIA = 2");
  Motor().CarregaNota(900);
  EXPECT_TRUE(Motor().AjustaTotalItens(15));  // 10.02 + 5 against 15
  EXPECT_NEAR(Num(ite.arg(QStringLiteral("VLRTOT")).arg(900)), 5.02, 1e-9);
  EXPECT_NEAR(Num(ite.arg(QStringLiteral("VLRUNIT")).arg(900)), 2.51, 1e-9);
  EXPECT_FALSE(Motor().AjustaTotalItens(15));
  Motor().CarregaNota(901);
  EXPECT_FALSE(Motor().AjustaTotalItens(15));
  EXPECT_NEAR(Num(ite.arg(QStringLiteral("VLRTOT")).arg(901)), 5, 1e-9);
}

}  // namespace

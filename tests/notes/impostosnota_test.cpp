/*
 * Checks the tax amounts worked out for a whole note: the IPI, ICMS and ST on accessory values,
 * the ICMS on freight, the service discount factor, the withheld IRF and the guaranteed ST. The
 * accessory cases pass plain numbers and running totals by reference, so they need no rows of
 * their own. The others insert rows, load the note with CarregaNota, call one calculation and read
 * the loaded header. Settings on the engine or in the shared ParamComerciais must be in place
 * before the calculation runs. Header results sit in the queTGFCAB edit until it is posted, so
 * checks on the stored note come after the Post.
 */
#include <gtest/gtest.h>

#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The accessory helpers work on values only: no database fixture needed
// beyond the engine itself.
class ImpostosNotaAcessoriosTest : public MotorNotasTest {};
DV_DB_TEST_SUITE(ImpostosNotaAcessoriosTest);

// Both helpers write the single tax through a reference and add to the caller's totals. Rounding
// happens twice, first on the base and then on the tax: 33.33 x 0.333 gives 11.10, and 15 % of
// that gives 1.67, not the tax on the unrounded product.
TEST_P(ImpostosNotaAcessoriosTest, IPIEICMSDoAcessorio) {
  TdmNumeracaoMotor& m = Motor();
  // IPI: base = accessory x factor rounded, value = rate x base rounded.
  const struct {
    double acessorio, fator, taxa;
    bool aplica;
    double valor, baseTotal, valorTotal;
  } ipi[] = {
      {100, 0.5, 0.1, true, 5, 60, 15},      // 50.00 at 10 %
      {33.33, 0.333, 0.15, true, 1.67, 21.1, 11.67},  // 11.10 -> 1.665 -> 1.67
      {0, 1, 0.1, true, 0, 10, 10},           // no accessory
      {100, 1, 0, true, 0, 10, 10},           // no rate
      {100, 1, 0.1, false, 0, 10, 10},        // not applied
  };
  for (const auto& c : ipi) {
    SCOPED_TRACE(c.acessorio);
    // The totals start at 10 so that adding differs from overwriting, and valor at -1 so that the
    // skipped cases prove a 0 is written rather than the argument left alone.
    double baseTotal = 10, valorTotal = 10, valor = -1;
    m.SomaIPIAcessorio(baseTotal, valorTotal, valor, c.fator, c.taxa, c.acessorio, c.aplica);
    EXPECT_DOUBLE_EQ(valor, c.valor);
    EXPECT_DOUBLE_EQ(baseTotal, c.baseTotal);
    EXPECT_DOUBLE_EQ(valorTotal, c.valorTotal);
  }
  // ICMS: base = accessory x factor rounded (+ IPI), value = base x rate.
  const struct {
    // With somaIPI the IPI joins the base after the accessory is multiplied by its factor: 100 +
    // 10 = 110, taxed 19.80. With no accessory the 10 of IPI still yields 1.80, so a zero
    // accessory alone does not end the calculation.
    double acessorio, ipi, fator, taxa;
    bool somaIPI, aplica;
    double base, valor, baseTotal, valorTotal;
  } icms[] = {
      {100, 10, 1, 0.18, false, true, 100, 18, 100, 18},
      {100, 10, 1, 0.18, true, true, 110, 19.8, 110, 19.8},
      {10.05, 0, 0.5, 0.07, false, true, 5.03, 0.35, 5.03, 0.35},  // 5.025 -> 5.03; 0.3521
      {0, 10, 1, 0.18, true, true, 10, 1.8, 10, 1.8},   // the IPI alone makes a base
      {0, 0, 1, 0.18, true, true, 0, 0, 0, 0},
      {100, 0, 1, 0.18, false, false, 0, 0, 0, 0},
  };
  for (const auto& c : icms) {
    SCOPED_TRACE(c.acessorio);
    double baseTotal = 0, valorTotal = 0, base = -1, valor = -1;
    m.SomaICMSAcessorio(baseTotal, valorTotal, base, valor, c.acessorio, c.ipi, c.fator, c.taxa, c.somaIPI, c.aplica);
    EXPECT_DOUBLE_EQ(base, c.base);
    EXPECT_DOUBLE_EQ(valor, c.valor);
    EXPECT_DOUBLE_EQ(baseTotal, c.baseTotal);
    EXPECT_DOUBLE_EQ(valorTotal, c.valorTotal);
  }
}

// With ST applied, the tax is base x factor x rate less the ICMS, and the base total grows only
// when that difference is positive: 25.20 - 7 adds 140 to the base, while 25.20 - 30 adds nothing
// at all. Without ST, the ICMS is taken off the value total instead and valor reports it as
// negative.
TEST_P(ImpostosNotaAcessoriosTest, STDoAcessorio) {
  TdmNumeracaoMotor& m = Motor();
  const struct {
    const char* nome;
    double base, icms, taxaST, fatorBase, fatorICMS;
    bool aplicaST, aplicaICMS, armazemExterno;
    // The starting total varies to pin the floor of the lowering: 7 less 7 reaches 0 and is
    // accepted, while 6.99 less 7 would go below zero, so the total stays and valor is 0.
    double valorTotalInicial;
    double valor, baseTotal, valorTotal;
  } casos[] = {
      {"ST acima do ICMS", 100, 7, 0.18, 1.4, 1, true, true, false, 50, 18.2, 240, 68.2},  // 140 x 18 % - 7
      {"ICMS excede o ST", 100, 30, 0.18, 1.4, 1, true, true, false, 50, 0, 100, 50},
      {"ST igual ao ICMS", 100, 25.2, 0.18, 1.4, 1, true, true, false, 50, 0, 100, 50},
      {"fator de base zero", 100, 7, 0.18, 0, 1, true, true, false, 50, 0, 100, 50},
      {"sem ST: total baixado", 100, 7, 0.18, 1.4, 1, false, true, false, 50, -7, 100, 43},
      {"sem ST: baixa deixaria negativo", 100, 7, 0.18, 1.4, 1, false, true, false, 6.99, 0, 100, 6.99},
      {"sem ST: total igual ao ICMS", 100, 7, 0.18, 1.4, 1, false, true, false, 7, -7, 100, 0},
      {"sem ST: sem ICMS aplicado", 100, 7, 0.18, 1.4, 1, false, false, false, 50, 0, 100, 50},
      {"sem ST: armazém externo", 100, 7, 0.18, 1.4, 1, false, true, true, 50, 0, 100, 50},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Set on every pass because the flag lives in the data module and not in the call; a value
    // left by one case would decide the next one.
    m.Dm().OpcionalArmazemExterno = c.armazemExterno;
    double baseTotal = 100, valorTotal = c.valorTotalInicial, valor = -1;
    m.SomaSTAcessorio(baseTotal, valorTotal, valor, c.base, c.icms, c.taxaST, c.fatorBase, c.fatorICMS, c.aplicaST,
                      c.aplicaICMS);
    EXPECT_DOUBLE_EQ(valor, c.valor);
    EXPECT_DOUBLE_EQ(baseTotal, c.baseTotal);
    EXPECT_DOUBLE_EQ(valorTotal, c.valorTotal);
  }
  m.Dm().OpcionalArmazemExterno = false;
}

// Company 1 in state 35, partner 100 in state 41; one unrestricted ICMS
// rate row of the operation.
class ImpostosNotaTest : public MotorNotasTest {
 protected:
  // Partners 100 and 101 differ only in RETEMINSS, and operations 10 and 30 only in TEMIRF; the
  // IRF cases rely on each pair to isolate one condition. No rate row is inserted here, so a test
  // that needs one calls Icm first.
  void SetUp() override {
    MotorNotasTest::SetUp();
    for (auto [cid, uf] : {std::pair{10, 35}, {20, 41}})
      Insere(QStringLiteral("TSICID"), {{"CODCID", cid}, {"NOMECID", QStringLiteral("CIDADE %1").arg(cid)}, {"UF", uf}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    // The tests switch company settings with UPDATE, which would change nothing and raise no error
    // if company 1 had no row in TGFEMP.
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Parceiro(100, {{"CODCID", 20}, {"RETEMINSS", "S"}});
    Parceiro(101, {{"CODCID", 20}, {"RETEMINSS", "N"}});
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 99}});
    TOP(10, QStringLiteral("V"), {{"TEMIRF", "S"}});
    TOP(20, QStringLiteral("C"));
    TOP(30, QStringLiteral("V"), {{"TEMIRF", "N"}});
  }
  // Clears the whole table first, so each call leaves exactly one candidate row. The general rate
  // stays at 12 while the freight rate varies, which lets a result show whether the freight's own
  // rate was used.
  void Icm(double aliqFrete, double redBaseFrete) {
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 35}, {"CODUFDEST", 41}, {"TIPRESTRICAO", "S"},
                                       {"CODRESTRICAO", 0}, {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0},
                                       {"ALIQUOTA", 12}, {"ALIQFRETE", aliqFrete}, {"REDBASEFRETE", redBaseFrete}});
  }
  // Reads the header as loaded in memory, so it sees calculated values before they are posted.
  double Cab(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)).AsFloat(); }
  bool CabNulo(const char* campo) { return Motor().queTGFCAB->FieldByName(QString::fromLatin1(campo)).IsNull(); }
  QString Msg(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
};
DV_DB_TEST_SUITE(ImpostosNotaTest);

// A calculated case reduces the freight, adds the IPI if asked, then applies the rate: 200 less
// 33.33 % is 133.34, and 7 % of it is 9.33. With TIPFRETE "S" and no freight rate the result uses
// 12 %, a figure held both by the row's ALIQUOTA and by the 0.12 argument. A typed freight is kept
// under FretDigIcmCac only while TIPFRETE is "N".
TEST_P(ImpostosNotaTest, ICMSDoFrete) {
  // Stays on for every case, yet the 10 of IPI enters the base only where the call's own argument
  // is "S": 210 against 200.
  Exec(QStringLiteral("UPDATE TGFEMP SET IPIINCICMS = 'S' WHERE CODEMP = 1"));
  const struct {
    const char* nome;
    int top;
    const char* tipMov;
    double frete;
    const char* tipFrete;
    bool fretDig, temLinha;
    double aliqFrete, redBase;
    const char* somaIPI;
    double base, icms;
  } casos[] = {
      {"sem frete zera", 10, "V", 0, "N", false, true, 7, 0, "N", 0, 0},
      {"frete digitado mantido", 10, "V", 200, "N", true, true, 7, 0, "N", 55, 5.5},
      {"FRETDIGICMCAC com frete à parte", 10, "V", 200, "S", true, true, 7, 0, "N", 200, 14},
      {"compra mantém", 20, "C", 200, "N", false, true, 7, 0, "N", 55, 5.5},
      {"sem linha de alíquota mantém", 10, "V", 200, "N", false, false, 7, 0, "N", 55, 5.5},
      {"redução e alíquota do frete", 10, "V", 200, "N", false, true, 7, 33.33, "N", 133.34, 9.33},
      {"IPI na base", 10, "V", 200, "N", false, true, 7, 0, "S", 210, 14.7},
      {"frete à parte sem alíquota: taxa", 10, "V", 200, "S", false, true, 0, 0, "N", 200, 24},
      {"frete à parte, redução total", 10, "V", 200, "S", false, true, 0, 100, "N", 0, 0},
  };
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Starts each case on a new engine, before Motor() is called, because the rate rows and the
    // FretDigIcmCac setting change from case to case.
    RegistroDmNumeracao::Registra({});
    if (c.temLinha)
      Icm(c.aliqFrete, c.redBase);
    else
      Exec(QStringLiteral("DELETE FROM TGFICM"));
    // The header starts with 55 and 5.50, which no case calculates, so finding them afterwards
    // means the values were kept.
    Nota(nuNota, c.top, QString::fromLatin1(c.tipMov),
         {{"CODPARC", 100}, {"VLRFRETE", c.frete}, {"TIPFRETE", c.tipFrete}, {"BASEICMSFRETE", 55}, {"ICMSFRETE", 5.5}});
    TdmNumeracaoMotor& m = Motor();
    m.Param.FretDigIcmCac = c.fretDig;
    m.CarregaNota(nuNota);
    m.CalculaICMSFrete(*m.queTGFCAB, QString::fromLatin1(c.somaIPI), 0.12, 10);
    EXPECT_DOUBLE_EQ(Cab("BASEICMSFRETE"), c.base);
    EXPECT_DOUBLE_EQ(Cab("ICMSFRETE"), c.icms);
    // A case that keeps the typed values may leave the header out of edit, so the post depends on
    // the state. The query below then confirms what the table holds.
    if (m.queTGFCAB->State() == db::DataSetState::Edit) m.queTGFCAB->Post();
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ICMSFRETE FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)).toDouble(),
                     c.icms);
    ++nuNota;
  }
}

// The write of the freight ICMS leaves the column's change handler alone
// for the write and puts it back.
TEST_P(ImpostosNotaTest, ICMSDoFreteSemDispararEventos) {
  Icm(7, 0);
  Nota(100, 10, QStringLiteral("V"), {{"CODPARC", 100}, {"VLRFRETE", 100}, {"TIPFRETE", "N"}});
  TdmNumeracaoMotor& m = Motor();
  m.CarregaNota(100);
  int disparos = 0;
  // Attached after the note is loaded, so that only writes made from here on are counted.
  m.queTGFCAB->FieldByName(QStringLiteral("ICMSFRETE")).OnChange = [&disparos](db::Field&) { ++disparos; };
  // The fallback rate and the IPI are passed as 0, so the expected 7 can come only from the row's
  // freight rate on 100.
  m.CalculaICMSFrete(*m.queTGFCAB, QStringLiteral("N"), 0, 0);
  EXPECT_DOUBLE_EQ(Cab("ICMSFRETE"), 7);
  EXPECT_EQ(disparos, 0);
  // A plain write must fire the handler once, which proves it was put back and not merely
  // silenced.
  m.queTGFCAB->FieldByName(QStringLiteral("ICMSFRETE")).SetAsFloat(1);
  EXPECT_EQ(disparos, 1);
  // The handler holds a reference to a local counter, so it is detached before the test ends and
  // before the engine loads another note.
  m.queTGFCAB->FieldByName(QStringLiteral("ICMSFRETE")).OnChange = nullptr;
  m.queTGFCAB->Cancel();

  // A TOP that takes no ICMS rate keeps the typed values, though the same
  // engine found a row for the note before.
  TOP(40, QStringLiteral("V"), {{"CALCICMS", "A"}});
  Nota(101, 40, QStringLiteral("V"),
       {{"CODPARC", 100}, {"VLRFRETE", 100}, {"TIPFRETE", "N"}, {"BASEICMSFRETE", 55}, {"ICMSFRETE", 5.5}});
  m.CarregaNota(101);
  m.CalculaICMSFrete(*m.queTGFCAB, QStringLiteral("N"), 0, 0);
  EXPECT_DOUBLE_EQ(Cab("BASEICMSFRETE"), 55);
  EXPECT_DOUBLE_EQ(Cab("ICMSFRETE"), 5.5);
}

// The factor is the share of the services left after the header discount. The services are worth
// 90 + 30 = 120, so a discount of 30 gives 1 - 30 / 120 = 0.75. Zero or negative discounts give 1,
// exactly 120 gives 0, and one cent more is refused.
TEST_P(ImpostosNotaTest, FatorDescontoServicos) {
  Produto(1);
  Produto(2, {{"USOPROD", "S"}});
  const struct {
    double desconto;
    double fator;
    bool recusa;
  } casos[] = {{0, 1, false}, {-5, 1, false}, {30, 0.75, false}, {120, 0, false}, {120.01, 0, true}};
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.desconto);
    Nota(nuNota, 10, QStringLiteral("V"), {{"CODPARC", 100}, {"VLRDESCSERV", c.desconto}});
    Item(nuNota, 1, 1, 1, 500);  // goods do not count
    // The item's own discount counts: with 100 instead of 90 the services would be 130, and a
    // discount of 120 would no longer bring the factor to 0.
    Item(nuNota, 2, 2, 1, 100, {{"USOPROD", "S"}, {"VLRDESC", 10}});
    Item(nuNota, 3, 2, 1, 30, {{"USOPROD", "S"}});
    Motor().CarregaNota(nuNota);
    if (c.recusa)
      EXPECT_EQ(Msg([&] { Motor().FatorDescontoServicos(*Motor().queTGFCAB); }),
                QString::fromUtf8("Desconto dos serviços no total na nota é maior que o total dos serviços."));
    else
      EXPECT_DOUBLE_EQ(Motor().FatorDescontoServicos(*Motor().queTGFCAB), c.fator);
    ++nuNota;
  }
}

// Each item's base is its value less REDBASEIRF, times the service discount factor, and the tax is
// PERCIRF of it. The sum is compared with the minimum of 10 and is withheld only above it: 6.00 +
// 4.00 is not enough.
TEST_P(ImpostosNotaTest, IRFDaNota) {
  Exec(QStringLiteral("UPDATE TGFEMP SET CALCIRRF = 'S' WHERE CODEMP = 1"));
  ParamComerciais.VlrCalIRRF = 10;
  Produto(1, {{"TEMIRF", "S"}, {"PERCIRF", 1.5}, {"REDBASEIRF", 0}});
  Produto(2, {{"TEMIRF", "S"}, {"PERCIRF", 1.5}, {"REDBASEIRF", 20}, {"USOPROD", "S"}});
  // Its item of 1000 at 5 % would add 50 of IRF if TEMIRF "N" were ignored.
  Produto(3, {{"TEMIRF", "N"}, {"PERCIRF", 5}});
  const struct {
    const char* nome;
    int top, parc;
    double vlr1, vlr2, descServ;
    double base, irf, aliq;
    int registros;
  } casos[] = {
      // 1000 and 1000 x 0.8: bases 1000 + 800, IRF 15 + 12
      {"itens com IRF", 10, 100, 1000, 1000, 0, 1800, 27, 1.5, 2},
      // services 1000 - 500 of discount: factor 0.5 over every IRF item,
      // bases 500 + 400
      {"desconto nos serviços", 10, 100, 1000, 1000, 500, 900, 13.5, 1.5, 2},
      // 400 + 266.67 = 10.00 of IRF: equal to the minimum, not withheld
      {"igual ao mínimo", 10, 100, 400, 333.33, 0, 0, 0, 0, 0},
      {"TOP sem IRF", 30, 100, 1000, 1000, 0, 0, 0, 0, 0},
      {"parceiro não retém", 10, 101, 1000, 1000, 0, 0, 0, 0, 0},
  };
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The header starts with old IRF values, so the cases without withholding must actively clear
    // them.
    Nota(nuNota, c.top, QStringLiteral("V"),
         {{"CODPARC", c.parc}, {"VLRDESCSERV", c.descServ}, {"BASEIRF", 99}, {"VLRIRF", 9}, {"ALIQIRF", 3}});
    Item(nuNota, 1, 1, 1, c.vlr1);
    Item(nuNota, 2, 2, 1, c.vlr2, {{"USOPROD", "S"}});
    Item(nuNota, 3, 3, 1, 1000);
    // A stale computed record goes; none is left when nothing is withheld.
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 3}, {"CODIMP", 8}, {"CODINC", 0},
                                       {"BASE", 1}, {"VALOR", 1}, {"DIGITADO", "N"}});
    TdmNumeracaoMotor& m = Motor();
    m.CarregaNota(nuNota);
    m.CalculaIRFNota(*m.queTGFCAB);
    EXPECT_DOUBLE_EQ(Cab("BASEIRF"), c.base);
    EXPECT_DOUBLE_EQ(Cab("VLRIRF"), c.irf);
    if (c.base == 0)
      EXPECT_TRUE(CabNulo("ALIQIRF"));
    else
      EXPECT_DOUBLE_EQ(Cab("ALIQIRF"), c.aliq);
    m.queTGFCAB->Post();
    const QString din = QStringLiteral(" FROM TGFDIN WHERE NUNOTA = %1 AND CODIMP = 8").arg(nuNota);
    // Two records means one for each IRF item; the old record planted on item 3 would raise the
    // count if it survived.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*)") + din).toInt(), c.registros);
    if (c.registros > 0) {
      // The item records must add up to the header, and BASERED is the column that does, since it
      // holds the base after the reduction.
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(BASERED)") + din).toDouble(), c.base);
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VALOR)") + din).toDouble(), c.irf);
    }
    ++nuNota;
  }
}

// Items carrying observation 9 are the guaranteed ones: bases 120 + 80 = 200 and ST 9 + 6 = 15,
// with item 3 left out. Their share, scaled up for accessories, moves from the note's ST into a
// row of tax 50.
TEST_P(ImpostosNotaTest, STGarantido) {
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 9}, {"OBSERVACAO", "GARANTIDO"}});
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 50}, {"NOMEIMP", "GARANTIDO"}, {"ATIVO", "S"}});
  ParamComerciais.CodImpGarantido = 50;
  Produto(1);
  Nota(100, 10, QStringLiteral("V"), {{"CODPARC", 100}});
  Item(100, 1, 1, 1, 100, {{"CODOBSPADRAO", 9}, {"BASESUBSTIT", 120}, {"VLRSUBST", 9}});
  Item(100, 2, 1, 1, 100, {{"CODOBSPADRAO", 9}, {"BASESUBSTIT", 80}, {"VLRSUBST", 6}});
  Item(100, 3, 1, 1, 100, {{"BASESUBSTIT", 100}, {"VLRSUBST", 7}});
  // An earlier row for the same tax, which the calculation must replace; the count of 1 below
  // would fail if it were added to.
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 100}, {"SEQUENCIA", 0}, {"CODIMP", 50}, {"BASE", 1}, {"VALOR", 1}});
  TdmNumeracaoMotor& m = Motor();
  m.Param.CodObsGarantido = 9;
  // Totals of 300 and 22 with 30 and 2.2 from accessory values: G = 200 x
  // 330 / 300 = 220; H = 15 x 24.2 / 22 = 16.5; the accessory ST follows
  // the share of ST left: 2.2 x 7.7 / 24.2 = 0.7.
  double baseST = 330, valorST = 24.2;
  m.TotalSTAcessorios = impostos::Dec(2.2);
  // baseST and valorST go in as full totals, accessories included, and come back with the
  // guaranteed part removed: 330 - 220 and 24.20 - 16.50. The 300 and 22 are the item totals that
  // set the scale.
  m.GravaImpostoGarantido(100, baseST, 300, 22, valorST);
  EXPECT_DOUBLE_EQ(baseST, 110);
  EXPECT_DOUBLE_EQ(valorST, 7.7);
  EXPECT_DOUBLE_EQ(m.TotalSTAcessorios.Valor(), 0.7);
  const QString imn = QStringLiteral(" FROM TGFIMN WHERE NUNOTA = 100 AND CODIMP = 50");
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*)") + imn).toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT BASE") + imn).toDouble(), 220);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR") + imn).toDouble(), 16.5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGITADO") + imn).toString(), QStringLiteral("N"));

  // No ST base: the old row goes and nothing else changes; all of the ST
  // guaranteed leaves no accessory ST (no division by zero).
  baseST = 0;
  valorST = 0;
  m.GravaImpostoGarantido(100, baseST, 0, 0, valorST);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*)") + imn).toInt(), 0);
  baseST = 200;
  valorST = 15;
  m.TotalSTAcessorios = impostos::Dec(3);
  m.GravaImpostoGarantido(100, baseST, 200, 15, valorST);
  EXPECT_DOUBLE_EQ(valorST, 0);
  EXPECT_DOUBLE_EQ(m.TotalSTAcessorios.Valor(), 0);

  // An unknown guaranteed tax code is refused.
  Exec(QStringLiteral("DELETE FROM TGFIMC"));
  // Only the end of the message is compared, because its beginning is not fixed here. valorST
  // enters as the 0 left by the previous call, so the refusal does not depend on any ST remaining.
  EXPECT_TRUE(Msg([&] { m.GravaImpostoGarantido(100, baseST, 200, 15, valorST); })
                  .endsWith(QString::fromUtf8("não existe no cadastro de Impostos.")));
}

}  // namespace

// Accessory values of a note (freight, discount ...) spread over its items,
// and the reconciliation of the item rows with the note's tax totals.
#include <gtest/gtest.h>

#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Tax numbers as the module takes them, counted from 0. The CODIMP column holds one more: IPI is 2
// here and 3 in the rows inserted by hand, PIS is 5 here and 6 there.
enum { ICMS = 0, ST = 1, IPI = 2, ISS = 3, PIS = 5 };
// Incidences go to CODINC unchanged, without the shift the tax numbers have: freight is 3 in both.
enum { Geral = 0, Servico = 2, Frete = 3, Desconto = 8 };

// Note 100 with three equal items. A typical test writes the items' own tax rows with Proprias,
// spreads an amount over them with Espalha, sets the header totals with Cabecalho, reconciles
// through din and reads TGFDIN back with Linhas. The own rows come first because the spread rows
// take their rate from them.
class ImpostosItemTaxesE2E : public DmTSITest {
 protected:
  void SetUp() override {
    // The base set-up comes first because din is built on its dm.
    DmTSITest::SetUp();
    din = std::make_unique<TdmDadosImpostos>(*dm);
    Nota("V");
    // Equal totals of 300 make each share a third, so a remainder is a matter of cents.
    for (int seq = 1; seq <= 3; ++seq)
      Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRTOT) "
                          "VALUES (100, %1, 1, 1, 'R', 300)")
               .arg(seq));
  }
  void TearDown() override {
    // din goes first, while the dm it was built on is still there.
    din.reset();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // Replaces the header row, so totals set by Cabecalho are lost: call Nota first, then Cabecalho.
  // The items stay.
  void Nota(const char* tipMov) {
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
                        "VALUES (100, 1, 1, '2024-03-01 08:00:00', '%1')")
             .arg(QLatin1String(tipMov)));
  }
  // Takes a raw SET list and has no WHERE, which works because Nota leaves a single header.
  void Cabecalho(const char* colunas) { Exec(QStringLiteral("UPDATE TGFCAB SET %1").arg(QLatin1String(colunas))); }
  // A sequence of 0 means the whole note, as in Espalha; 1 and up name an item.
  TDadosImposto Registro(int tipo, int incidencia, int seq, double base, double baseRed, double aliquota,
                         double valor) {
    TDadosImposto d;
    d.Limpa();
    d.Nunota = 100;
    d.Sequencia = seq;
    d.TipoImposto = static_cast<quint8>(tipo);
    d.TipoIncidencia = static_cast<quint8>(incidencia);
    d.SetBase(base);
    d.SetBaseRed(baseRed);
    d.SetAliquota(aliquota);
    d.SetValor(valor);
    return d;
  }
  // The items' own rows of a tax, written as the note engine writes them.
  void Proprias(int tipo, double base, double baseRed, double aliquota) {
    // VALOR is worked out here from the reduced base: 300.00 at 18 % gives 54.00, at 1.65 % gives
    // 4.95.
    for (int seq = 1; seq <= 3; ++seq)
      din->GravaImposto(Registro(tipo, Geral, seq, base, baseRed, aliquota, baseRed * aliquota / 100), false, false);
    // One call for the whole set, made before anything reads the rows or spreads over them.
    din->AplicaAlteracoes();
  }
  void Espalha(int tipo, int incidencia, double valor) {
    // The amount goes in as both base and reduced base with rate and value 0; the rate comes from
    // each item's own row.
    TDadosImposto d = Registro(tipo, incidencia, 0, valor, valor, 0, 0);
    din->GravaImpostoProporcional(d);
  }
  // "seq:BASE/BASERED/VALOR" of the rows of a tax and incidence.
  QString Linhas(int tipo, int incidencia) {
    db::Query q(nullptr, &dm->dba);
    // The order by item keeps the text comparable, and tipo + 1 turns the enum into CODIMP.
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, BASE, BASERED, VALOR FROM TGFDIN WHERE NUNOTA = 100 AND CODIMP = %1 "
                            "AND CODINC = %2 ORDER BY SEQUENCIA")
                 .arg(tipo + 1)
                 .arg(incidencia)};
    q.Open();
    QStringList r;
    // Amounts are shown to the cent, so smaller differences stay hidden. No rows give an empty
    // text, which the kit test relies on.
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2/%3/%4")
               .arg(q.Fields(0).AsInteger())
               .arg(q.Fields(1).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(2).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(3).AsFloat(), 0, 'f', 2);
    return r.join(QLatin1Char(' '));
  }
  // A pointer, so that a test can swap in a fresh module halfway, as the kit test does.
  std::unique_ptr<TdmDadosImpostos> din;
};

// 100.00 over three items is 33.33 each and leaves 0.01. The items tie at 300.00, so the first one
// takes it and the rows add up to 100.00 without a reconciliation.
TEST_P(ImpostosItemTaxesE2E, FreightForPisGivesTheRemainderToTheFirstLargestItem) {
  // rate | rows (the first item's VALOR recomputed on 33.34)
  const struct {
    // At 1.65 % the cent is lost in rounding, as 33.34 and 33.33 both give 0.55. At 100 % it shows
    // in VALOR.
    double aliquota;
    const char* esperado;
  } casos[] = {
      {1.65, "1:33.34/33.34/0.55 2:33.33/33.33/0.55 3:33.33/33.33/0.55"},
      {100, "1:33.34/33.34/33.34 2:33.33/33.33/33.33 3:33.33/33.33/33.33"},
  };
  for (const auto& c : casos) {
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN"));
    Proprias(PIS, 300, 300, c.aliquota);
    Espalha(PIS, Frete, 100);
    EXPECT_EQ(Linhas(PIS, Frete), QLatin1String(c.esperado)) << c.aliquota;
  }
}

TEST_P(ImpostosItemTaxesE2E, FreightForIcmsLeavesACentThatTheHeaderReconciles) {
  Proprias(ICMS, 300, 300, 18);
  Espalha(ICMS, Frete, 100);
  EXPECT_EQ(Linhas(ICMS, Frete), QStringLiteral("1:33.33/33.33/6.00 2:33.33/33.33/6.00 3:33.33/33.33/6.00"));
  // The rows hold 900.00 + 99.99 = 999.99 of base and 162.00 + 18.00 = 180.00 of value: one base
  // cent is short and the values already agree. The cent goes into BASERED, while BASE keeps
  // 300.00.
  Cabecalho("BASEICMS = 1000, VLRICMS = 180");
  din->AjustaTotaisImpostos(100);
  // The cent goes to the largest reduced base: the first item's own row.
  EXPECT_EQ(Linhas(ICMS, Geral), QStringLiteral("1:300.00/300.01/54.00 2:300.00/300.00/54.00 3:300.00/300.00/54.00"));
  EXPECT_EQ(Linhas(ICMS, Frete), QStringLiteral("1:33.33/33.33/6.00 2:33.33/33.33/6.00 3:33.33/33.33/6.00"));
  // A value cent downwards, again on the largest rows first.
  Cabecalho("VLRICMS = 179.98");
  // The rows hold 180.00 against 179.98, so two cents come off: one from item 1, now the largest
  // at 300.01, the next from item 2. The bases already sum to 1000.00 and stay.
  din->AjustaTotaisImpostos(100);
  EXPECT_EQ(Linhas(ICMS, Geral), QStringLiteral("1:300.00/300.01/53.99 2:300.00/300.00/53.99 3:300.00/300.00/54.00"));
}

TEST_P(ImpostosItemTaxesE2E, ValueCentSkipsTheLargestRowWithoutValue) {
  Proprias(ICMS, 300, 300, 18);
  Espalha(ICMS, Frete, 100);
  // No freight row is touched, as CODINC 0 picks the item's own row. It keeps its reduced base of
  // 300.00, so it still ties for the largest.
  Exec(QStringLiteral("UPDATE TGFDIN SET VALOR = 0 WHERE SEQUENCIA = 1 AND CODINC = 0"));
  // The values now sum to 54 + 54 + 18 = 126.00, one cent short, and item 2 takes it. The base
  // equals the 999.99 of the rows, so no base moves.
  Cabecalho("BASEICMS = 999.99, VLRICMS = 126.01");
  din->AjustaTotaisImpostos(100);
  EXPECT_EQ(Linhas(ICMS, Geral), QStringLiteral("1:300.00/300.00/0.00 2:300.00/300.00/54.01 3:300.00/300.00/54.00"));
}

TEST_P(ImpostosItemTaxesE2E, IpiOfTheFreightEntersTheIcmsFreightBase) {
  Proprias(ICMS, 300, 300, 18);
  for (int seq = 1; seq <= 3; ++seq)
    Exec(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR) VALUES (100, %1, 3, 3, 10)").arg(seq));
  // Built by hand because Espalha has no way to set the IPI flag. Each share becomes 33.33 + 10.00
  // = 43.33, and 18 % of that is 7.80.
  TDadosImposto d = Registro(ICMS, Frete, 0, 100, 100, 0, 0);
  d.IPIIncideICMS = true;
  din->GravaImpostoProporcional(d);
  EXPECT_EQ(Linhas(ICMS, Frete), QStringLiteral("1:43.33/43.33/7.80 2:43.33/43.33/7.80 3:43.33/43.33/7.80"));
}

TEST_P(ImpostosItemTaxesE2E, ReconciliationRefusesMoreThanACentPerRow) {
  Proprias(ICMS, 300, 300, 18);
  Espalha(ICMS, Frete, 100);
  Cabecalho("BASEICMS = 1000.10, VLRICMS = 180");  // 11 cents over 6 rows
  EXPECT_EQ(dvtest::MensagemDe([&] { din->AjustaTotaisImpostos(100); }),
            QStringLiteral("Diferença entre os impostos da nota e dos itens acima do arredondamento."));
  // The refusal comes before any row is changed; a partial correction would show here.
  EXPECT_EQ(Linhas(ICMS, Geral), QStringLiteral("1:300.00/300.00/54.00 2:300.00/300.00/54.00 3:300.00/300.00/54.00"));
}

TEST_P(ImpostosItemTaxesE2E, PurchaseHeaderTypedCentsOffItsItemsMovesThemAll) {
  // The header of a purchase comes from the supplier's document: 5 base cents
  // over three rows walk them twice, 4 value cents down likewise.
  for (const char* tipMov : {"C", "O", "E"}) {
    SCOPED_TRACE(tipMov);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN"));
    // The new header must be in place before Cabecalho fills in its totals.
    Nota(tipMov);
    Proprias(ICMS, 300, 300, 18);
    Cabecalho("BASEICMS = 900.05, VLRICMS = 161.96");
    // An empty message means no error. Five cents over three rows is more than the cent per row a
    // sale may be off. The base cents fall on items 1, 2, 3, 1, 2 and the value cents on 1, 2, 3,
    // 1.
    EXPECT_EQ(dvtest::MensagemDe([&] { din->AjustaTotaisImpostos(100); }), QString());
    EXPECT_EQ(Linhas(ICMS, Geral), QStringLiteral("1:300.00/300.02/53.98 2:300.00/300.02/53.99 3:300.00/300.01/53.99"));
  }
}

TEST_P(ImpostosItemTaxesE2E, WithoutAccessoryRowsOnlyPurchasesReconcileIcms) {
  for (const char* tipMov : {"V", "C"}) {
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN"));
    Nota(tipMov);
    Proprias(ICMS, 300, 300, 18);
    Cabecalho("BASEICMS = 900.01, VLRICMS = 162");
    din->AjustaTotaisImpostos(100);
    // 17 characters reach the first digit of VALOR, enough to compare the bases of item 1. The
    // sale keeps 300.00 although its header is a cent higher.
    EXPECT_EQ(Linhas(ICMS, Geral).left(17),
              QLatin1String(*tipMov == 'C' ? "1:300.00/300.01/5" : "1:300.00/300.00/5"))
        << tipMov;
  }
}

TEST_P(ImpostosItemTaxesE2E, TypedRowSurvivesARecalculationWithEveryValue) {
  Proprias(PIS, 300, 300, 1.65);
  // Each amount differs from what a recalculation would give, and the nine decimals of BASE would
  // expose a rounding on the way.
  const QString digitada = QStringLiteral(
      "BASE = 11.111111111, BASERED = 22.2, PAUTA = 3, ALIQUOTA = 4, ALIQUOTANORMAL = 5, VALOR = 6, VLRREPRED = 7, "
      "VLRCRED = 8, IVA = 9, PERCREDBASE = 10, TIPO = -1, CST = 50, RETEMFIN = 'S', PERCVLR = 'V', COMIVA = 'S', "
      "CODTRIBMUNISS = '0107', TIPODEDISS = 'M', CODLST = 1401, CODUSU = 9, DIGITADO = 'S'");
  // Item 2 has just its own row at this point, so the WHERE needs no incidence. Item 3 gets a
  // typed freight row below, which covers the spreading path as well.
  Exec(QStringLiteral("UPDATE TGFDIN SET %1 WHERE SEQUENCIA = 2").arg(digitada));
  Exec(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, DIGITADO) VALUES (100, 3, 6, 3, 'S')"));
  Exec(QStringLiteral("UPDATE TGFDIN SET %1 WHERE SEQUENCIA = 3 AND CODINC = 3").arg(digitada));
  const QString colunas = QStringLiteral(
      "SELECT COUNT(*) FROM TGFDIN WHERE BASE = 11.111111111 AND BASERED = 22.2 AND PAUTA = 3 AND ALIQUOTA = 4 "
      "AND ALIQUOTANORMAL = 5 AND VALOR = 6 AND VLRREPRED = 7 AND VLRCRED = 8 AND IVA = 9 AND PERCREDBASE = 10 "
      "AND TIPO = -1 AND CST = 50 AND RETEMFIN = 'S' AND PERCVLR = 'V' AND COMIVA = 'S' AND CODTRIBMUNISS = '0107' "
      "AND TIPODEDISS = 'M' AND CODLST = 1401 AND CODUSU = 9 AND DIGITADO = 'S'");
  // Both typed rows must match beforehand, or the same count after the recalculation would prove
  // nothing.
  ASSERT_EQ(dm->dba.SelectValue(colunas).toInt(), 2);
  // The whole note recalculated: own rows rewritten with new amounts, the
  // accessory rows deleted and spread again.
  for (int seq = 1; seq <= 3; ++seq)
    din->GravaImposto(Registro(PIS, Geral, seq, 400, 400, 1.65, 6.6), true, true);
  din->AplicaAlteracoes();
  // The old accessory rows are removed before the new spread; the typed one of item 3 has to
  // outlive this as well.
  din->ExcluiImpostosProporcionais(Registro(PIS, Frete, 0, 0, 0, 0, 0));
  Espalha(PIS, Frete, 90);
  din->AjustaTotaisImpostos(100);
  EXPECT_EQ(dm->dba.SelectValue(colunas).toInt(), 2);
  EXPECT_EQ(Linhas(PIS, Geral).section(QLatin1Char(' '), 0, 0), QStringLiteral("1:400.00/400.00/6.60"));
  // Item 1 takes its third of 90.00 on the new rate row.
  EXPECT_EQ(Linhas(PIS, Frete).section(QLatin1Char(' '), 0, 0), QStringLiteral("1:30.00/30.00/0.50"));
}

TEST_P(ImpostosItemTaxesE2E, DiscountSpreadsNegativeBasesWithoutRemainder) {
  Proprias(PIS, 300, 300, 1.65);
  Espalha(PIS, Desconto, -50);
  // The shares add up to exactly -50.00. The values follow each base: 1.65 % of -16.67 rounds to
  // -0.28, of -16.66 to -0.27.
  EXPECT_EQ(Linhas(PIS, Desconto), QStringLiteral("1:-16.67/-16.67/-0.28 2:-16.67/-16.67/-0.28 3:-16.66/-16.66/-0.27"));
}

TEST_P(ImpostosItemTaxesE2E, ItemWithoutIcmsBaseGetsAZeroRowAndStillConsumesItsShare) {
  Proprias(ICMS, 300, 300, 18);
  // The item's VLRTOT stays 300, so the others still get 33.33 each and not 50.00.
  Exec(QStringLiteral("UPDATE TGFDIN SET BASE = 0, BASERED = 0, VALOR = 0 WHERE SEQUENCIA = 2"));
  Espalha(ICMS, Frete, 100);
  EXPECT_EQ(Linhas(ICMS, Frete), QStringLiteral("1:33.33/33.33/6.00 2:0.00/0.00/0.00 3:33.33/33.33/6.00"));
}

TEST_P(ImpostosItemTaxesE2E, StFactorFromItsBaseOverTheIcmsBase) {
  Proprias(ICMS, 300, 300, 18);
  // ST of items 1 and 2 with IVA 0: base 420 over the ICMS 300 gives 1.4;
  // item 3 holds the margin as a factor in IVA.
  for (int seq = 1; seq <= 3; ++seq) {
    // The ST value of 21.60 is 18 % of 420.00, 75.60, less the item's own ICMS of 54.00.
    TDadosImposto st = Registro(ST, Geral, seq, 420, 420, 18, 21.6);
    st.IVA = seq == 3 ? 1.5 : 0;
    din->GravaImposto(st, false, false);
  }
  din->AplicaAlteracoes();
  // ICMS freight goes before ST freight, whose value deducts it. Items 1 and 2: 33.33 x 1.4 =
  // 46.66, 18 % is 8.40, less 6.00 leaves 2.40. Item 3: 33.33 x 1.5 = 50.00, giving 9.00 - 6.00 =
  // 3.00.
  Espalha(ICMS, Frete, 100);
  Espalha(ST, Frete, 100);
  // ST freight: B = 33.33 x factor; VALOR = B x 18 % less the item's ICMS freight 6.00.
  EXPECT_EQ(Linhas(ST, Frete), QStringLiteral("1:46.66/46.66/2.40 2:46.66/46.66/2.40 3:50.00/50.00/3.00"));
}

TEST_P(ImpostosItemTaxesE2E, FreightExceptionRuleAddsTheItemsIpiToTheContributionBase) {
  // The product's GRUPOPIS of 10 is what ties it to the rules with GRUPOIMP 10.
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, GRUPOPIS) VALUES (1, 'PRODUTO', 10)"));
  Exec(QStringLiteral("INSERT INTO TGFIFE (NUIFE, NOMEIMP, GRUPOIMP, ENTSAI, IPIINCBASE) VALUES (1, 'PIS', 10, 'A', 'S')"));
  // rule of the operation type | rows
  const struct {
    const char* ipiTop;
    const char* esperado;
  } casos[] = {
      {nullptr, "1:33.34/43.34/0.72 2:33.33/43.33/0.71 3:33.33/43.33/0.71"},  // the general rule adds 10.00
      {"N", "1:33.34/33.34/0.55 2:33.33/33.33/0.55 3:33.33/33.33/0.55"},      // the more specific one does not
  };
  // Rule 2 stays once inserted, so the case without it has to run first.
  for (const auto& c : casos) {
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN"));
    if (c.ipiTop)
      Exec(QStringLiteral("INSERT INTO TGFIFE (NUIFE, NOMEIMP, GRUPOIMP, ENTSAI, CODTIPOPER, IPIINCBASE) "
                          "VALUES (2, 'PIS', 10, 'S', 1, '%1')")
               .arg(QLatin1String(c.ipiTop)));
    for (int seq = 1; seq <= 3; ++seq)
      Exec(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR) VALUES (100, %1, 3, 3, 10)")
               .arg(seq));
    Proprias(PIS, 300, 300, 1.65);
    Espalha(PIS, Frete, 100);
    EXPECT_EQ(Linhas(PIS, Frete), QLatin1String(c.esperado)) << (c.ipiTop ? c.ipiTop : "-");
  }
}

TEST_P(ImpostosItemTaxesE2E, KitComponentsStayOutOfTheShares) {
  // A component (use "D") of 300.00 with its own PIS row: the kit condition
  // of the general setting leaves it out of the shares of the others too.
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRTOT) "
                      "VALUES (100, 4, 1, 1, 'D', 300)"));
  // Proprias covers items 1 to 3, so the four rows are written here. Were the component counted,
  // each share would be 25.00.
  for (int seq = 1; seq <= 4; ++seq)
    din->GravaImposto(Registro(PIS, Geral, seq, 300, 300, 1.65, 4.95), false, false);
  din->AplicaAlteracoes();
  Espalha(PIS, Frete, 100);
  EXPECT_EQ(Linhas(PIS, Frete),
            QStringLiteral("1:33.34/33.34/0.55 2:33.33/33.33/0.55 3:33.33/33.33/0.55 4:0.00/0.00/0.00"));
  // A fiscal-coupon series whose operation type prints kits and components is refused.
  Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, TIPOIMPKIT) VALUES (1, '2024-03-01 08:00:00', 'V', 'T')"));
  Exec(QStringLiteral("UPDATE TGFCAB SET SERIENOTA = 'CF'"));
  // Clears the freight rows of the first spread, so that the empty result at the end shows the
  // refused one wrote none.
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE CODINC = 3"));
  din = std::make_unique<TdmDadosImpostos>(*dm);  // an operation type version stays open once read
  EXPECT_EQ(dvtest::MensagemDe([&] { Espalha(PIS, Frete, 100); }),
            QStringLiteral("TOP de Cupom Fiscal não pode estar configurada para imprimir Kit e Componentes."));
  EXPECT_EQ(Linhas(PIS, Frete), QString());
}

TEST_P(ImpostosItemTaxesE2E, IssServiceRowsFollowTheHeaderAndEachRate) {
  for (int seq = 1; seq <= 2; ++seq)
    din->GravaImposto(Registro(ISS, Servico, seq, 100, 100, 5, 5), false, false);
  din->AplicaAlteracoes();
  // The routines take the header as a dataset, so this one in memory stands for it and TGFCAB is
  // left alone.
  db::MemoryTable cab;
  cab.FieldDefs = {{QStringLiteral("NUNOTA"), db::FieldType::Integer},
                   {QStringLiteral("BASEISS"), db::FieldType::Float},
                   {QStringLiteral("VLRISS"), db::FieldType::Float}};
  cab.Open();
  cab.Append();
  cab.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(100);
  cab.FieldByName(QStringLiteral("BASEISS")).SetAsFloat(200.01);
  cab.FieldByName(QStringLiteral("VLRISS")).SetAsFloat(10);
  // Half a cent each rounds up on both rows; the leftover cent comes back off the first.
  din->AjustaTotalISSServico(Registro(ISS, Servico, 0, 0, 0, 0, 0), cab);
  EXPECT_EQ(Linhas(ISS, Servico), QStringLiteral("1:100.00/100.00/5.00 2:100.01/100.01/5.00"));
  // The rate on the summed base gives 10.00; the rows hold 10.01.
  Exec(QStringLiteral("UPDATE TGFDIN SET VALOR = 5.01 WHERE SEQUENCIA = 1"));
  cab.FieldByName(QStringLiteral("VLRISS")).SetAsFloat(10.01);
  // 5 % of 200.01 is 10.00, while the rows sum to 5.01 + 5.00. The cent comes off item 2, which
  // has the larger base, and the header value is rewritten from 10.01 to 10.00.
  din->AjustaArredondamentoAliquota(cab, ISS);
  EXPECT_EQ(Linhas(ISS, Servico), QStringLiteral("1:100.00/100.00/5.01 2:100.01/100.01/4.99"));
  EXPECT_DOUBLE_EQ(cab.FieldByName(QStringLiteral("VLRISS")).AsFloat(), 10.0);
}

DV_DB_TEST_SUITE(ImpostosItemTaxesE2E);

}  // namespace

// Configured further taxes of notes and titles: which taxes are calculated
// (rules by company, operation type, partner), where their rates come from,
// the minimum over the note, the item bases, typed rows, titles, the ISS
// taxation of a service and the fiscal-coupon situations.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "base/DmTSI.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsImp = QList<QPair<QString, db::BoundValue>>;

// Checks the configured taxes by writing items, taxes and rules straight into the test database,
// running TdmImpostos over them and comparing the stored rows as one line of text. The fixture
// seeds one partner, three products and note 100; its helpers write to that note, and the header's
// company 1, TOP 7 and partner 50 come back as the arguments of the calculation, so the two must
// change together. Tests usually configure first and calculate afterwards, then alter a rule or an
// item by SQL and calculate again. The decimal tests at the end work on plain numbers and use no
// database.
class ImpostosBase : public DmTSITest {
 protected:
  // The base set-up runs first because the inserts go through the inherited dm. Products 1 and 2
  // share group 10 while product 3 is alone in group 20, which lets a group rule reach some items
  // and miss others.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (1, 'UM', 10)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (2, 'DOIS', 10)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (3, 'TRES', 20)");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, DTNEG, TIPMOV, CODPARC) "
         "VALUES (100, 1, 7, :DH, :DT, 'V', 50)",
         {{QStringLiteral("DH"), {os::ToQDateTime(os::EncodeDate(2024, 1, 1)), db::FieldType::DateTime}},
          {QStringLiteral("DT"), {os::ToQDate(os::EncodeDate(2024, 3, 10)), db::FieldType::Date}}});
  }
  void Exec(const char* sql, const ParamsImp& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // The value goes into both VLRUNIT and VLRTOT whatever the quantity: quantity 3 at 100 still
  // totals 100. A base that depends on the quantity therefore shows up as a different number.
  void Item(int seq, int prod, double vlr, int codTrib = 0, double qtd = 1) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, CODTRIB) "
         "VALUES (100, :S, 1, :P, :Q, :V, :V, :T)",
         {{QStringLiteral("S"), {seq}}, {QStringLiteral("P"), {prod}}, {QStringLiteral("Q"), {qtd}},
          {QStringLiteral("V"), {vlr}}, {QStringLiteral("T"), {codTrib}}});
  }
  // With regra "S" the tax is calculated unless a matching rule refuses it; with "N" the company,
  // the TOP and the partner must each have a rule allowing it. The defaults give a tax without
  // minimum, without cost base and outside the ICMS base.
  void Imposto(int codImp, const char* regra, double vlrMin = 0, const char* usar = "", const char* acumIcms = "N") {
    Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, USARPRECOCUSTO, ACUMBASEICMS, CALCBASEMENSAL) "
         "VALUES (:C, 'IMPOSTO', 'S', :R, :M, :U, :A, 'N')",
         {{QStringLiteral("C"), {codImp}}, {QStringLiteral("R"), {QString::fromLatin1(regra)}},
          {QStringLiteral("M"), {vlrMin}}, {QStringLiteral("U"), {QString::fromLatin1(usar)}},
          {QStringLiteral("A"), {QString::fromLatin1(acumIcms)}}});
  }
  // The meaning of codigo depends on tipo: a company for E, a TOP for T, a partner for P, a
  // product group for G, and a product for R and S as used here. With aliq 0 the rule only says
  // whether to calculate and leaves the rate to another rule. tipImp is the sign copied to the tax
  // row, and red is a percentage taken off the base.
  void Regra(int codImp, const char* tipo, int codigo, const char* calcular, double aliq = 0, int tipImp = 1,
             double red = 0) {
    Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, REDBASE, TIPIMP) "
         "VALUES (:C, :T, :G, :K, :A, :R, :I)",
         {{QStringLiteral("C"), {codImp}}, {QStringLiteral("T"), {QString::fromLatin1(tipo)}},
          {QStringLiteral("G"), {codigo}}, {QStringLiteral("K"), {QString::fromLatin1(calcular)}},
          {QStringLiteral("A"), {aliq}}, {QStringLiteral("R"), {red}}, {QStringLiteral("I"), {tipImp}}});
  }
  // The note's rows as "item/tax:base/value/sign" in key order.
  QString Linhas(const char* tabela = "TGFIMN") {
    db::Query q(nullptr, &dm->dba);
    // A name other than TGFIMN reads TGFIMF, and that query takes the taxes of every title, since
    // it has no filter. Ordering by the key keeps the text stable on both engines.
    q.SQL = QStringList{QString::fromLatin1(tabela) == QLatin1String("TGFIMN")
                            ? QStringLiteral("SELECT SEQUENCIA AS K, CODIMP, BASE, VALOR, TIPIMP FROM TGFIMN "
                                             "WHERE NUNOTA = 100 ORDER BY 1, 2")
                            : QStringLiteral("SELECT NUFIN AS K, CODIMP, BASE, VALOR, TIPIMP FROM TGFIMF ORDER BY 1, 2")};
    q.Open();
    QStringList r;
    // Without rows the list stays empty and joins to an empty string, which is how the tests
    // assert that no tax was stored.
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1/%2:%3/%4/%5")
               .arg(q.FieldByName(QStringLiteral("K")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("CODIMP")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("BASE")).AsFloat(), 0, 'f', 2)
               .arg(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 0, 'f', 2)
               .arg(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger());
    return r.join(QLatin1Char(' '));
  }
  // A new TdmImpostos for each run means nothing held by an earlier object can hide a rule just
  // changed by SQL. With seq 0 the whole note is calculated; otherwise only that item, using
  // vlrItem as its value.
  void Calcula(int seq = 0, double vlrItem = 0) {
    TdmImpostos imp(*dm);
    imp.CalculaImpostosNota(100, seq, false, vlrItem, 50, 7, 1);
  }
};

// The empty subclasses give each group of tests its own suite name, which TEST_P and the
// instantiation at the end both refer to.
class ImpostosNotaTaxesE2E : public ImpostosBase {};
class ImpostosNota : public ImpostosBase {};

TEST_P(ImpostosNotaTaxesE2E, MinimumCountsOverTheSumOfTheNote) {
  Item(1, 1, 1000);
  Item(2, 2, 1000);
  Item(3, 3, 1000);
  Imposto(1, "S", 100);
  Regra(1, "E", 1, "S", 3);
  Calcula();
  EXPECT_EQ(Linhas(), QString()) << "three taxes of 30.00 stay below 100.00";
  // At 4 % each row is 40.00, still under the minimum of 100.00, but the three add up to 120.00.
  // Rows appearing now prove that the sum is compared and not the single item.
  Exec("UPDATE TGFIMA SET ALIQUOTA = 4");
  Calcula();
  EXPECT_EQ(Linhas(), QStringLiteral("1/1:1000.00/40.00/1 2/1:1000.00/40.00/1 3/1:1000.00/40.00/1"));
}

TEST_P(ImpostosNotaTaxesE2E, OneItemRecalculatedAroundTheMinimumGivesTheWholeNotesRows) {
  // Two items of 500.00 at 1.5 % with a minimum of 10.00, the rate from the
  // company's rule or from the product group's rule.
  for (const char* regra : {"E", "G"}) {
    SCOPED_TRACE(regra);
    // Both rounds share one database, so rows, items and rules of the first must go before the
    // second inserts the same keys. The note's header stays.
    Exec("DELETE FROM TGFIMN");
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFIMA");
    Exec("DELETE FROM TGFIMC");
    Item(1, 1, 500);
    Item(2, 2, 500);
    Imposto(1, "S", 10);
    // The code has to fit the kind of rule: company 1 for E, group 10 for G. Both products belong
    // to group 10, so either rule gives both items 1.5 %.
    Regra(1, regra, *regra == 'E' ? 1 : 10, "S", 1.5);
    Calcula();
    ASSERT_EQ(Linhas(), QStringLiteral("1/1:500.00/7.50/1 2/1:500.00/7.50/1"));
    const struct {
      double vlrItem2;
      const char* esperado;
    } passos[] = {
        {100, ""},  // 7.50 + 1.50 is under the minimum: no row, item 1's included
        {1000, "1/1:500.00/7.50/1 2/1:1000.00/15.00/1"},  // over it again: item 1's row comes back
    };
    // The order of the steps matters. The second one starts from a note left without rows, so item
    // 1's row can only come back if recalculating item 2 also rewrites the rest of the note. The
    // whole-note run after each step must then give the same result.
    for (const auto& p : passos) {
      Exec("UPDATE TGFITE SET VLRUNIT = :V, VLRTOT = :V WHERE SEQUENCIA = 2", {{QStringLiteral("V"), {p.vlrItem2}}});
      Calcula(2, p.vlrItem2);
      EXPECT_EQ(Linhas(), QLatin1String(p.esperado)) << "item 2 at " << p.vlrItem2;
      Calcula();
      EXPECT_EQ(Linhas(), QLatin1String(p.esperado)) << "whole note, item 2 at " << p.vlrItem2;
    }
  }
}

TEST_P(ImpostosNotaTaxesE2E, FailureMidWayLeavesTheEarlierRows) {
  Item(1, 1, 100);
  Imposto(1, "S");
  Imposto(2, "S");
  Regra(1, "E", 1, "S", 10);
  Regra(2, "E", 1, "S", 20);
  Calcula();
  const QString antes = QStringLiteral("1/1:100.00/10.00/1 1/2:100.00/20.00/1");
  ASSERT_EQ(Linhas(), antes);
  // With the total doubled, a new row for tax 1 would read 200.00/20.00, so any part of the failed
  // run that stayed would differ from the earlier text.
  Exec("UPDATE TGFITE SET VLRTOT = 200");
  // The second tax's row cannot be written.
  if (dm->dba.GetEngine() == db::Engine::PostgreSQL) {
    // PostgreSQL needs a function behind the trigger. It lets tax 1 through and fails on tax 2, so
    // the error comes after some work has been done.
    Exec("CREATE FUNCTION FALHA_TGFIMN() RETURNS TRIGGER AS $$ BEGIN IF NEW.CODIMP = 2 THEN "
         "RAISE EXCEPTION 'falha injetada'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Exec("CREATE TRIGGER TRG_FALHA_TGFIMN BEFORE INSERT OR UPDATE ON TGFIMN FOR EACH ROW "
         "EXECUTE FUNCTION FALHA_TGFIMN()");
  } else {
    // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction open,
    // so the rest has to be undone by the calculation's own rollback.
    Exec("CREATE TRIGGER TRG_FALHA_TGFIMN BEFORE INSERT ON TGFIMN WHEN NEW.CODIMP = 2 "
         "BEGIN SELECT RAISE(ABORT, 'falha injetada'); END");
  }
  // Only a part of the message is compared, because each engine may put its own text around the
  // one raised by the trigger.
  EXPECT_TRUE(dvtest::MensagemDe([&] { Calcula(); }).contains(QStringLiteral("falha injetada")));
  EXPECT_EQ(Linhas(), antes) << "the deletion and the first new row were undone";
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(ImpostosNota, InclusionRuleByCompanyTopAndPartner) {
  Item(1, 1, 100);
  Imposto(1, "S");
  Regra(1, "R", 1, "S", 5);  // the rate comes from the product rule
  // REGRA | rule rows (kind:code:CALCULAR) | calculated
  const struct {
    const char* regra;
    std::vector<std::tuple<const char*, int, const char*>> regras;
    bool calcula;
  } casos[] = {
      {"S", {}, true},
      {"S", {{"P", 50, "N"}}, false},
      {"S", {{"T", 8, "N"}}, true},  // another TOP's refusal does not count
      {"N", {}, false},
      {"N", {{"E", 1, "S"}, {"T", 7, "S"}}, false},
      {"N", {{"E", 1, "S"}, {"T", 7, "S"}, {"P", 50, "S"}}, true},
  };
  for (const auto& c : casos) {
    // The R rule survives every round so that a rate of 5 % is always available. The rules added
    // per case have rate 0 and decide only whether the tax is calculated, so the result is either
    // the one 5.00 row or nothing.
    Exec("DELETE FROM TGFIMA WHERE TIPO <> 'R'");
    Exec("UPDATE TGFIMC SET REGRA = :R", {{QStringLiteral("R"), {QString::fromLatin1(c.regra)}}});
    for (const auto& [tipo, codigo, calcular] : c.regras) Regra(1, tipo, codigo, calcular);
    Calcula();
    EXPECT_EQ(Linhas(), c.calcula ? QStringLiteral("1/1:100.00/5.00/1") : QString())
        << c.regra << " with " << c.regras.size() << " rules";
  }
}

TEST_P(ImpostosNota, RateSourcesCompanyTopThenProductRules) {
  Item(1, 1, 100);
  Item(2, 2, 100);
  Item(3, 3, 100);
  Imposto(1, "S");
  Regra(1, "E", 1, "S", 0);
  Regra(1, "T", 7, "S", 2, -1);
  Calcula();
  EXPECT_EQ(Linhas(), QStringLiteral("1/1:100.00/2.00/-1 2/1:100.00/2.00/-1 3/1:100.00/2.00/-1"))
      << "company rate 0: the TOP's rate and sign";
  // With company and TOP both at rate 0 the search moves on to the product rules. Product 1 has R,
  // S and G and takes 5 % from R; product 2 has S and G and takes 6 % from S; product 3 has only
  // its group's 8 %. Product 2's rule also halves the base: 100.00 becomes 50.00, and 6 % of it is
  // 3.00.
  Exec("UPDATE TGFIMA SET ALIQUOTA = 0 WHERE TIPO = 'T'");
  Regra(1, "R", 1, "S", 5);
  Regra(1, "S", 1, "S", 6);
  Regra(1, "S", 2, "S", 6, 0, 50);
  Regra(1, "G", 10, "S", 7);
  Regra(1, "G", 20, "S", 8);
  Calcula();
  EXPECT_EQ(Linhas(), QStringLiteral("1/1:100.00/5.00/1 2/1:50.00/3.00/0 3/1:100.00/8.00/1"))
      << "R before S before G, each rule's reduction and sign";
  // One item recalculated with the value being typed; the others stay.
  Calcula(2, 300);
  // The stored total of item 2 is still 100, so the base comes from the value passed in: 300 less
  // 50 % is 150.00, and 6 % of that is 9.00.
  EXPECT_EQ(Linhas(), QStringLiteral("1/1:100.00/5.00/1 2/1:150.00/9.00/0 3/1:100.00/8.00/1"));
}

TEST_P(ImpostosNota, CostBaseOnlyForSubstitutedItemsAndTypedRowsStay) {
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSMEDICM) VALUES (1, 1, 0, ' ', :D, 12.5)",
       {{QStringLiteral("D"), {os::ToQDateTime(os::EncodeDate(2024, 1, 5)), db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSMEDICM) VALUES (2, 1, 0, ' ', :D, 12.5)",
       {{QStringLiteral("D"), {os::ToQDateTime(os::EncodeDate(2024, 1, 5)), db::FieldType::DateTime}}});
  // Both items have the same quantity, value and product cost, and differ only in CODTRIB, so that
  // alone explains why just one gets a cost-based row.
  Item(1, 1, 100, 0, 3);
  Item(2, 2, 100, 60, 3);
  Imposto(1, "S", 0, "M");
  Imposto(2, "S");
  Regra(1, "E", 1, "S", 10);
  Regra(2, "E", 1, "S", 1);
  // The typed 7.77 is deliberately not 1 % of 77, and a calculated row would read 100.00/1.00, so
  // any recalculation of it would be visible.
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) "
       "VALUES (100, 1, 2, 77, 7.77, 1, 1, 'S')");
  Calcula();
  EXPECT_EQ(Linhas(), QStringLiteral("1/2:77.00/7.77/1 2/1:37.50/3.75/1 2/2:100.00/1.00/1"))
      << "CODTRIB 00 has no cost base; CODTRIB 60: 3 x 12.50; the typed row keeps its values";
  // Only the cost-based taxes are redone; the others keep their rows.
  Exec("UPDATE TGFCUS SET CUSMEDICM = 20");
  Exec("UPDATE TGFITE SET VLRTOT = 500");
  TdmImpostos imp(*dm);
  // The third argument limits the run to taxes based on cost. Tax 1 follows the new cost, 3 x 20 =
  // 60.00, while tax 2 keeps its base of 100.00 although the item's total is now 500.
  imp.CalculaImpostosNota(100, 0, true, 0, 50, 7, 1);
  EXPECT_EQ(Linhas(), QStringLiteral("1/2:77.00/7.77/1 2/1:60.00/6.00/1 2/2:100.00/1.00/1"));
  // The note's total includes the typed row: 7.77 + 6.00 + 1.00 = 14.77.
  EXPECT_NEAR(imp.TotalImpostosNota(100), 14.77, 1e-9);
}

TEST_P(ImpostosNota, TitleTaxesAndProvisionalTitles) {
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB, PROVISAO) "
       "VALUES (9, 1, -1, 50, :D, :D, :H, 1000, 'N')",
       {{QStringLiteral("D"), {os::ToQDate(os::EncodeDate(2024, 3, 10)), db::FieldType::Date}},
        {QStringLiteral("H"), {os::ToQDateTime(os::EncodeDate(2024, 3, 10)), db::FieldType::DateTime}}});
  // For a title the minimum is not held against the tax itself: 13.50 is stored although it is far
  // below 500. A title value of 1000 passes and one of 400 does not.
  Imposto(1, "S", 500);
  // The reduction comes before the rate: 1000 less 10 % is 900.00, and 1.5 % of that is 13.50. The
  // sign -1 is copied to the row.
  Regra(1, "E", 1, "S", 1.5, -1, 10);
  TdmImpostos imp(*dm);
  imp.CalculaImpostosFinanceiro(9, 1, QStringLiteral("N"), 1000, 50, 7);
  EXPECT_EQ(Linhas("TGFIMF"), QStringLiteral("9/1:900.00/13.50/-1"));
  imp.CalculaImpostosFinanceiro(9, 1, QStringLiteral("N"), 400, 50, 7);
  EXPECT_EQ(Linhas("TGFIMF"), QString()) << "below the minimum the computed row goes";
  // The row is created again first, otherwise the provisional run would find nothing to remove and
  // the check would pass trivially.
  imp.CalculaImpostosFinanceiro(9, 1, QStringLiteral("N"), 1000, 50, 7);
  imp.CalculaImpostosFinanceiro(9, 1, QStringLiteral("S"), 1000, 50, 7);
  EXPECT_EQ(Linhas("TGFIMF"), QString()) << "a provisional title loses its rows and gets none";
}

TEST_P(ImpostosNota, TopCheckAndApplicability) {
  {
    // While no tax exists, even a TOP value that is refused further down is accepted. The block
    // ends this object's life before the tax is inserted, and a new one is built once the
    // configuration is complete.
    TdmImpostos semImpostos(*dm);
    EXPECT_NO_THROW(semImpostos.ValidaCalculoTOP(QStringLiteral("N")));
    EXPECT_FALSE(semImpostos.TemImpostos());
    EXPECT_FALSE(semImpostos.TemImpostoAplicavel(1, 7, 1, 10, 50));
  }
  // This tax needs company, TOP and partner rules because of "N", and it accumulates in the ICMS
  // base, which is what makes the TOP check refuse "N" below. Its only rate is the one for group
  // 10, so product 3 in group 20 has none.
  Imposto(1, "N", 0, "", "S");
  Regra(1, "E", 1, "S");
  Regra(1, "T", 7, "S");
  Regra(1, "P", 50, "S");
  Regra(1, "G", 10, "S", 3);
  TdmImpostos imp(*dm);
  EXPECT_TRUE(imp.TemImpostos());
  EXPECT_TRUE(imp.TemImpostoAplicavel(1, 7, 1, 10, 50)) << "a group rule";
  EXPECT_FALSE(imp.TemImpostoAplicavel(1, 7, 3, 20, 50)) << "no rate and no product rule";
  EXPECT_FALSE(imp.TemImpostoAplicavel(1, 8, 1, 10, 50)) << "TOP without its rule";
  EXPECT_NO_THROW(imp.ValidaCalculoTOP(QStringLiteral("C")));
  EXPECT_NO_THROW(imp.ValidaCalculoTOP(QStringLiteral("G")));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp.ValidaCalculoTOP(QStringLiteral("N")); }),
            QStringLiteral("Os impostos que acumulam na base do ICMS ou IPI só\npodem ser usados com TOP configurada "
                           "para calcular\nICMS e IPI como \"Calcula e não digita\" ou \"Calcula\nna confirmação\"."));
}

TEST_P(ImpostosNota, IssTaxationOfAService) {
  Exec("UPDATE TSIEMP SET CODCID = 5 WHERE CODEMP = 1");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, TEMISS, CODLST) VALUES (30, 'SERVICO', 'S', 'S', 1401)");
  TdmImpostos imp(*dm);
  // The defaults describe a sale of service 30 to partner 50 with city 0, which means no city was
  // given and leaves the choice to the method.
  auto busca = [&](bool compra = false, int cidade = 0) {
    return imp.BuscaTributacaoISS(100, 1, compra ? QStringLiteral("C") : QStringLiteral("V"), compra, 30, cidade, 50);
  };
  // The three refusals are reached one after another: first the company without a setting, then
  // product 1, which is not set up as a service, and last a valid service with no rate for its
  // city. Each step fixes only the cause before it.
  EXPECT_EQ(dvtest::MensagemDe([&] { busca(); }),
            QStringLiteral("Tributação para cálculo de ISS não encontrada para a empresa."));
  Exec("UPDATE TGFEMP SET CALCISS = 'I' WHERE CODEMP = 1");
  EXPECT_EQ(busca().codTrib, 6) << "an exempt company";
  Exec("UPDATE TGFEMP SET CALCISS = 'S' WHERE CODEMP = 1");
  EXPECT_EQ(dvtest::MensagemDe([&] { imp.BuscaTributacaoISS(100, 1, QStringLiteral("V"), false, 1, 0, 50); }),
            QStringLiteral("Tributação para cálculo de ISS não encontrada para o serviço."));
  EXPECT_EQ(dvtest::MensagemDe([&] { busca(); }),
            QStringLiteral("Não encontrado alíquota para esta Cidade/Serviço.\r\nCidade.: 5\r\nServiço: 30"));

  // A 0 in CODPROD or CODEMP makes the rule general for that column. Each rule has its own
  // percentage, so the rate returned tells which one was chosen; the 9 % belongs to company 2 and
  // must not be picked for company 1.
  Exec("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, CODTRIBISS, PERCINSS) VALUES (5, 0, 0, 0, 2)");
  Exec("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, CODTRIBISS, PERCINSS) VALUES (5, 0, 1, 0, 3)");
  Exec("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, CODTRIBISS, PERCINSS, CODTRIBMUNISS, CODLST) "
       "VALUES (5, 30, 0, 0, 5, '0702', 702)");
  Exec("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, CODTRIBISS, PERCINSS) VALUES (5, 30, 2, 0, 9)");
  TdmImpostos::TTributacaoISS r = busca();
  EXPECT_DOUBLE_EQ(r.aliquota, 5) << "the service's own rule";
  EXPECT_EQ(r.codTribMunicipal, QStringLiteral("0702"));
  EXPECT_EQ(r.codLst, 702);
  // This also removes company 2's rule for the service, leaving the 3 % of company 1 and the
  // general 2 %.
  Exec("DELETE FROM TGFISS WHERE CODPROD = 30");
  r = busca();
  EXPECT_DOUBLE_EQ(r.aliquota, 3) << "then the company's";
  EXPECT_EQ(r.codLst, 1401) << "the product's service list code";
  Exec("DELETE FROM TGFISS WHERE CODEMP = 1");
  EXPECT_DOUBLE_EQ(busca().aliquota, 2) << "then the city's general rule";

  // The partner retains: taxation 1, and a sale is taxed in the partner's city.
  Exec("UPDATE TGFPAR SET RETEMISS = 'S', CODCID = 6 WHERE CODPARC = 50");
  // City 5 now has only its 2 % rule and city 6 only this 4 % one, so the rate in the next checks
  // shows which city was used.
  Exec("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, CODTRIBISS, PERCINSS) VALUES (6, 0, 0, 0, 4)");
  r = busca();
  EXPECT_EQ(r.codTrib, 1);
  EXPECT_DOUBLE_EQ(r.aliquota, 4);
  EXPECT_DOUBLE_EQ(busca(true).aliquota, 2) << "a purchase from a retaining partner: the company's city";
  EXPECT_DOUBLE_EQ(busca(true, 6).aliquota, 4) << "a given city wins";
}

TEST_P(ImpostosNota, FiscalCouponSituations) {
  // The update has no WHERE, so it must come before product 5 is inserted; run later, it would
  // wipe out that product's 'S' in TIPSUBST.
  Exec("UPDATE TGFPRO SET TIPSUBST = 'N'");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMICMS, TIPSUBST) VALUES (4, 'SEM ICMS', 'N', 'N')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPSUBST) VALUES (5, 'SUBSTITUIDO', 'S')");
  db::MemoryTable item;
  item.FieldDefs = {{QStringLiteral("CodEmp"), db::FieldType::Integer},  {QStringLiteral("CodProd"), db::FieldType::Integer},
                    {QStringLiteral("CODTRIB"), db::FieldType::Integer}, {QStringLiteral("AliqICMS"), db::FieldType::Float},
                    {QStringLiteral("AliqICMSRed"), db::FieldType::Float}, {QStringLiteral("USOPROD"), db::FieldType::String},
                    {QStringLiteral("BASESUBSTIT"), db::FieldType::Float}};
  item.Open();
  // One appended row serves all the cases; each round overwrites every field, so nothing is left
  // over from the case before.
  item.Append();
  TdmImpostos imp(*dm);
  // product | CODTRIB | rate | USOPROD | ST base | situation
  const struct {
    int prod, codTrib;
    double aliq;
    const char* uso;
    double baseSt;
    int esperado;
  } casos[] = {
      {1, 41, 18, "R", 0, 3},  // not taxed even with a rate
      {4, 0, 18, "R", 0, 3},   {1, 30, 18, "R", 0, 1}, {1, 40, 0, "R", 0, 1},
      {5, 10, 0, "R", 0, 2},   {5, 10, 0, "V", 0, 3},  {5, 10, 0, "V", 50, 2},
      {1, 0, 0, "R", 0, 3},    {1, 0, 18, "R", 0, 0},
  };
  // Product 5 shows how the last fields work together: with USOPROD "R" it gives 2 even without an
  // ST base, while with "V" it gives 3 at base 0 and 2 at base 50. AliqICMSRed stays at 0, so for
  // CODTRIB 0 the normal rate alone separates 0 from 3.
  for (const auto& c : casos) {
    item.FieldByName(QStringLiteral("CodEmp")).SetValue(1);
    item.FieldByName(QStringLiteral("CodProd")).SetValue(c.prod);
    item.FieldByName(QStringLiteral("CODTRIB")).SetValue(c.codTrib);
    item.FieldByName(QStringLiteral("AliqICMS")).SetValue(c.aliq);
    item.FieldByName(QStringLiteral("AliqICMSRed")).SetValue(0.0);
    item.FieldByName(QStringLiteral("USOPROD")).SetValue(QString::fromLatin1(c.uso));
    item.FieldByName(QStringLiteral("BASESUBSTIT")).SetValue(c.baseSt);
    EXPECT_EQ(imp.SituacaoTributariaECF(item), c.esperado) << c.prod << "/" << c.codTrib << "/" << c.uso;
  }
}

TEST_P(ImpostosNota, IssRetainedFollowsTheRowStandingForIss) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('ISSRETOUTIMP', 0, 'S')");
  Item(1, 1, 100);
  // The row is typed and no tax is configured, so the calculation leaves it in place and only has
  // to derive ISSRETIDO from it. TIPIMP -1 marks the note as retained, and 1 clears the mark
  // again.
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO, TIPOIMPOSTO) "
       "VALUES (100, 1, 5, 100, 5, 5, -1, 'S', 4)");
  auto retido = [&] {
    return dm->dba.SelectValue(QStringLiteral("SELECT ISSRETIDO FROM TGFCAB WHERE NUNOTA = 100")).toString();
  };
  Calcula();
  EXPECT_EQ(retido(), QStringLiteral("S"));
  Exec("UPDATE TGFIMN SET TIPIMP = 1");
  Calcula();
  EXPECT_EQ(retido(), QStringLiteral("N"));
}

TEST_P(ImpostosNota, FiscalCouponIssSituation) {
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, TEMISS) VALUES (30, 'SERVICO', 'S', 'S')");
  db::MemoryTable item;
  item.FieldDefs = {{QStringLiteral("CodEmp"), db::FieldType::Integer}, {QStringLiteral("CodProd"), db::FieldType::Integer}};
  item.Open();
  item.Append();
  item.FieldByName(QStringLiteral("CodEmp")).SetValue(1);
  item.FieldByName(QStringLiteral("CodProd")).SetValue(30);
  TdmImpostos imp(*dm);
  // One object and one unchanged item row serve all four values while TEMISS changes in the
  // database, so the answer must follow the stored product on every call.
  for (const auto& [temIss, esperado] : {std::pair{"S", 0}, std::pair{"N", 3}, std::pair{"I", 1}, std::pair{"F", 2}}) {
    Exec("UPDATE TGFPRO SET TEMISS = :T WHERE CODPROD = 30", {{QStringLiteral("T"), {QString::fromLatin1(temIss)}}});
    EXPECT_EQ(imp.SituacaoISSECF(item), esperado) << temIss;
  }
}

TEST(ImpostosDecimal, RoundsHalfCentsAsDecimals) {
  using impostos::ArredondaDec;
  EXPECT_DOUBLE_EQ(ArredondaDec(2.675, 2), 2.68) << "a binary 2.675 lies below the half";
  EXPECT_DOUBLE_EQ(ArredondaDec(1.005, 2), 1.01);
  EXPECT_DOUBLE_EQ(ArredondaDec(-2.675, 2), -2.67) << "a negative half goes towards zero";
  // 1.65 % of 33.33 is 0.549945, which rounds to 0.55. BaseDe goes the other way and finds the
  // base whose 1.5 % is 49.99: 49.99 / 0.015 = 3332.666..., rounded to 3332.67.
  EXPECT_DOUBLE_EQ(impostos::Dec(33.33).Percentual(impostos::Dec(1.65)).Arredonda(2).Valor(), 0.55);
  EXPECT_DOUBLE_EQ(impostos::Dec(49.99).BaseDe(impostos::Dec(1.5)).Arredonda(2).Valor(), 3332.67);
}

TEST(ImpostosDecimal, TruncatesAfterFiveDecimalsOfTheScaledValue) {
  const struct {
    double v;
    int casas;
    double esperado;
  } casos[] = {
      {2.9999999, 0, 3},  // the scaled value reads 3.00000
      {2.999, 0, 2},      {1.239, 2, 1.23},     {0.005, 2, 0},    {-1.239, 2, -1.23},
      {10.0149999, 2, 10.01}, {12.3456789, 4, 12.3456},         {-2.9999999, 0, -3},
  };
  // The value is scaled, settled at five decimals and only then cut towards zero. 10.0149999 at
  // two places scales to 1001.49999 and gives 10.01, while 2.9999999 at none settles at 3.00000
  // and stays 3 instead of dropping to 2.
  for (const auto& c : casos)
    EXPECT_DOUBLE_EQ(impostos::Dec(c.v).Trunca(c.casas).Valor(), c.esperado) << c.v << " at " << c.casas;
  EXPECT_DOUBLE_EQ(impostos::Dec(0.125).Arredonda(2).Valor(), 0.13) << "half a cent goes up";
  EXPECT_DOUBLE_EQ(impostos::Dec(2.9999999).Arredonda(0).Valor(), 3);
}

// The TEST_P bodies run only when their suite is instantiated, so a new parameterized suite needs
// its own line here.
DV_DB_TEST_SUITE(ImpostosNotaTaxesE2E);
DV_DB_TEST_SUITE(ImpostosNota);

}  // namespace

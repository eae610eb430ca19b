// Automatic apportionment of notes and titles (TGFRAT), both engines.
#include <gtest/gtest.h>

#include "finance/dmCriterioRateio.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// Runs the apportionment over rows the helpers insert and reads the percentages back from TGFRAT.
// rateio is a member, so it is constructed with the fixture, before DmTSITest::SetUp has run.
class FinanceTitlesRateio : public DmTSITest {
 protected:
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // The list follows CODNAT, so expected values are written in ascending nature and not in the
  // order of the inserts. A note is read with origin "E" and its NUNOTA in NUFIN, a title with
  // "F".
  QList<double> Percentuais(const char* origem, int nufin) {
    QList<double> r;
    for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral("SELECT PERCRATEIO FROM TGFRAT WHERE ORIGEM = '%1' AND NUFIN = %2"
                                                                 " ORDER BY CODNAT").arg(QLatin1String(origem)).arg(nufin)))
      r << v.toDouble();
    return r;
  }
  // extra holds further columns and their values around one '|', both parts starting with a comma:
  // ", ISSRETIDO, VLRISS|, 'S', 50" puts the names in the column list and 'S', 50 in the values.
  // Empty text adds nothing to either.
  void Nota(const QString& extra = QString()) {
    // The note points to this row by code and by time, so DHALTER here and DHTIPOPER below must
    // stay equal.
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, RATAUTPROD) VALUES (10, '2026-01-01 00:00:00', 'V', 'S')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, CODNAT, VLRNOTA" + extra.section('|', 0, 0) +
         ") VALUES (1, 1, 10, '2026-01-01 00:00:00', 'V', 5, 1, 1000" + extra.section('|', 1, 1) + ")");
  }
  // The nature goes on the product, not on the item, and a product row is inserted at every call,
  // so a test gives each item its own product code.
  void Item(int seq, int prod, int nat, double valor, const char* uso) {
    Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODNAT) VALUES (%1, 'P', %2)").arg(prod).arg(nat));
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, VLRTOT, USOPROD) VALUES (1, %1, 1, %2, %3, '%4')")
             .arg(seq).arg(prod).arg(valor).arg(QLatin1String(uso)));
  }
  TdmCriterioRateioFinanceiro rateio;
};

// 600 of the 1000 lie in nature 10 and 400 in nature 20, which gives 60 and 40.
TEST_P(FinanceTitlesRateio, PorProdutoSessentaQuarenta) {
  Nota();
  Item(1, 100, 10, 600, "R");
  Item(2, 101, 20, 400, "R");
  ASSERT_TRUE(rateio.RateiaPorProdutoGrupo(1));
  EXPECT_EQ(Percentuais("E", 1), (QList<double>{60, 40}));
  EXPECT_EQ(dm->dba.SelectValue("SELECT RATEADO FROM TGFCAB").toString(), "S");
  // Again: the automatic rows are replaced, never added to.
  ASSERT_TRUE(rateio.RateiaPorProdutoGrupo(1));
  // A second run that added rows would be read here as 60, 60, 40, 40.
  EXPECT_EQ(Percentuais("E", 1), (QList<double>{60, 40}));
  // Items with the header's nature only: nothing to apportion.
  Exec("UPDATE TGFPRO SET CODNAT = 1");
  // Nota gives the header nature 1, hence the 1 put on both products.
  EXPECT_FALSE(rateio.RateiaPorProdutoGrupo(1));
}

// The retained tax becomes a negative share in the nature of NATRECISSRET, and the base is the net
// value: 1000 / 950 = 105.263158 % and -50 / 950 = -5.263158 %, together 100. The tolerance of
// 1e-9 holds the result to six rounded places.
TEST_P(FinanceTitlesRateio, ServicoComIssRetido) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('NATRECISSRET', 0, 'I', 99)");
  Nota(", ISSRETIDO, VLRISS|, 'S', 50");
  Item(1, 100, 30, 1000, "S");
  ASSERT_TRUE(rateio.RateiaPorProdutoGrupo(1));
  const QList<double> p = Percentuais("E", 1);
  ASSERT_EQ(p.size(), 2);
  EXPECT_NEAR(p[0], 105.263158, 1e-9);
  EXPECT_NEAR(p[1], -5.263158, 1e-9);
}

// Titles replacing 2,500 source titles: the numbers are bound in chunks.
TEST_P(FinanceTitlesRateio, TitulosPelaOrigemEmLotes) {
  db::Transaction tr(dm->dba);
  QList<qint64> origens;
  for (int i = 1; i <= 2500; ++i) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, CODNAT)"
                                   " VALUES (:N, 1, 5, 1, '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 1, :NAT)"),
                    {{"N", {i, db::FieldType::Integer}}, {"NAT", {i <= 1000 ? 10 : 20, db::FieldType::Integer}}});
    origens << i;
  }
  dm->dba.ExecSQL("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB) VALUES (5000, 1, 5, 1,"
                  " '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 2500)");
  tr.Commit();
  rateio.RateiaTitulosPelaOrigem(origens, {5000});
  // Titles of 1.00 each: 1000 of them in nature 10 and 1500 in nature 20, so 1000 / 2500 = 40 %
  // and 1500 / 2500 = 60 %.
  EXPECT_EQ(Percentuais("F", 5000), (QList<double>{40, 60}));
  EXPECT_EQ(dm->dba.SelectValue("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 5000").toString(), "S");
}

// A criterion applied to a title: its rows replace the title's, a zero
// project is the title's own.
TEST_P(FinanceTitlesRateio, PorCriterio) {
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, CODPROJ) VALUES (7, 1, 5, 1,"
       " '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 10, 44)");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB) VALUES ('C', 3, 10, 1, 0, 70, 9)");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) VALUES ('C', 3, 20, 1, 5, 30)");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) VALUES ('F', 7, 99, 1, 1, 100)");
  rateio.RateiaPorCriterio(QStringLiteral("F"), 7, 3);
  // The title's earlier row had nature 99 and would come third in this list if it had stayed.
  EXPECT_EQ(Percentuais("F", 7), (QList<double>{70, 30}));
  // The criterion's row for nature 10 has project 0, so it takes project 44 from title 7.
  EXPECT_EQ(dm->dba.SelectValue("SELECT CODPROJ FROM TGFRAT WHERE ORIGEM = 'F' AND CODNAT = 10").toInt(), 44);
  EXPECT_EQ(dm->dba.SelectValue("SELECT CODCTACTB FROM TGFRAT WHERE ORIGEM = 'F' AND CODNAT = 10").toInt(), 9);
  EXPECT_EQ(dm->dba.SelectValue("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 7").toString(), "S");
  EXPECT_FALSE(dm->dba.InTransaction());
}

DV_DB_TEST_SUITE(FinanceTitlesRateio);

}  // namespace

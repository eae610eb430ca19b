// Two workstations regenerating the titles of the same note at once: the
// note's row lock makes them take turns, so one set of titles stays, with
// distinct numbers, and every title ever generated is either there or in
// the log of deleted titles.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace {

constexpr const char* kSenhaTitulos = "titulos-2";

class FinanceTitlesEstacoes : public DmTSITest {};

TEST_P(FinanceTitlesEstacoes, RegeneracaoSimultaneaDeixaUmConjunto) {
  db::Connection& c = dm->dba;
  c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
            {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaTitulos))}}});
  c.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')");
  c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALFIN) VALUES (10, '2026-01-01 00:00:00', 'V', 1)");
  c.ExecSQL("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, SUBTIPOVENDA) VALUES (5, '2026-01-01 00:00:00', 0)");
  for (int i = 1; i <= 3; ++i)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, PRAZO, PERCENTUAL) VALUES (5, %1, %2, 33.33)").arg(i).arg(30 * i));
  c.ExecSQL("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, CODTIPVENDA, DHTIPVENDA, VLRNOTA,"
            " DTNEG, STATUSNOTA, NUMNOTA) VALUES (1, 1, 10, '2026-01-01 00:00:00', 'V', 5, 5, '2026-01-01 00:00:00', 100,"
            " '2026-03-02', 'A', 0)");
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaTitulos),
                                      QStringLiteral("RegeneraTitulos"), {{"1", "30"}, {"1", "30"}}, 180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("30"));
  }
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT DESDOBRAMENTO) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_DOUBLE_EQ(c.SelectValue("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 100);
  // Sixty generations of three titles: 177 deleted and logged, 3 standing,
  // 180 distinct numbers in all.
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFFIN_EXC WHERE NUNOTA = 1").toInt(), 177);
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT NUFIN) FROM (SELECT NUFIN FROM TGFFIN_EXC UNION ALL SELECT NUFIN FROM TGFFIN) X")
                .toInt(),
            180);
}

DV_DB_TEST_SUITE_POSTGRES(FinanceTitlesEstacoes);

}  // namespace

// Two workstations recording cash movements in one register at once: the
// register's row lock gives each movement its own sequence and none is lost.
// Two workstations recording calls of one partner at once: each call gets
// an instant of its own and none is lost.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace {

constexpr const char* kSenhaCaixa = "caixa-2";

class FinanceCoreCaixaEstacoes : public DmTSITest {};

TEST_P(FinanceCoreCaixaEstacoes, SequenciasDistintasNenhumMovimentoPerdido) {
  db::Connection& c = dm->dba;
  // DigestSenha takes the user name as well as the password, so the name and kSenhaCaixa here must
  // be the same pair handed to RodaEstacoes below.
  c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
            {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaCaixa))}}});
  c.ExecSQL("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA) VALUES (7, 5, '2026-03-01 08:00:00')");
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaCaixa),
                                      QStringLiteral("MovimentosCaixa"), {{"7", "1000", "40"}, {"7", "2000", "40"}},
                                      120000);
  // The fatal check ends the test when a workstation's result is missing, so the totals below are
  // never judged on a partial run.
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    // The workstation's error text is added to the failure, since a bare exit code would not tell
    // what went wrong there.
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("40"));
  }
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFMCX WHERE NUCAIXA = 7").toInt(), 80);
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT SEQUENCIA) FROM TGFMCX WHERE NUCAIXA = 7").toInt(), 80);
  // Count, distinct count and maximum work together: if numbering from 1 skipped 41, there would
  // still be 80 distinct rows, but the maximum would be 81.
  EXPECT_EQ(c.SelectValue("SELECT MAX(SEQUENCIA) FROM TGFMCX WHERE NUCAIXA = 7").toInt(), 80);
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT NROUNICO) FROM TGFMCX WHERE NUCAIXA = 7").toInt(), 80);
}

TEST_P(FinanceCoreCaixaEstacoes, ChamadasDoMesmoParceiroNoMesmoInstante) {
  db::Connection& c = dm->dba;
  c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
            {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaCaixa))}}});
  c.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')");
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaCaixa),
                                      QStringLiteral("ChamadasCobranca"), {{"5", "1000", "25"}, {"5", "2000", "25"}},
                                      120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("25"));
  }
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFTEL WHERE CODPARC = 5").toInt(), 50);
  // Two calls stamped with the same instant would leave the row count at 50 and show up only here,
  // as 49 or fewer.
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT DHCHAMADA) FROM TGFTEL WHERE CODPARC = 5").toInt(), 50);
  // This counts over the whole table with no partner filter, so the test must not insert other
  // TGFREF rows of its own.
  EXPECT_EQ(c.SelectValue("SELECT COUNT(DISTINCT NUFIN) FROM TGFREF").toInt(), 50);
}

DV_DB_TEST_SUITE_POSTGRES(FinanceCoreCaixaEstacoes);

}  // namespace

// Two workstations at once through the workstation program: both take codes
// of one counter at the same moment and never get the same code; a wrong
// password or an unknown scenario stops a workstation before it runs.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace {

// Runs the workstation program against the test's own database and judges it by exit code and
// printed output. The fixture stores a user whose password digest the stations must match to log
// in. The central module takes one code before and one after the stations, which fixes the exact
// range they must have used.
class DuasEstacoesTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  }
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(DuasEstacoesTest, CodigosDoMesmoContadorNuncaSeRepetem) {
  // Marks where the counter stands. If this is 1, the stations must take 2 to 51 and the last call
  // below must get 52.
  const qint64 primeiro = dm->PegaCodigo(QStringLiteral("TSIEnd"), QStringLiteral("CODEND"), 1, 0);
  const QStringList args{QStringLiteral("TSIEnd"), QStringLiteral("CODEND"), QStringLiteral("25")};
  // The name is given in lower case although stored as CAIXA1, so the login must accept either.
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("caixa1"), kSenha, QStringLiteral("PegaCodigo"),
                                      {args, args});
  ASSERT_EQ(r.size(), 2u);
  QSet<qint64> codigos;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    const QStringList l = e.saida.split(QLatin1Char(','));
    EXPECT_EQ(l.size(), 25);
    for (const QString& c : l) codigos.insert(c.toLongLong());
  }
  // A set drops repeated values, so 25 codes from each station add up to 50 only when none was
  // given twice.
  EXPECT_EQ(codigos.size(), 50);
  EXPECT_FALSE(codigos.contains(primeiro));
  // With 50 different codes, a highest value of primeiro + 50 shows that the counter did not run
  // ahead.
  EXPECT_EQ(*std::max_element(codigos.begin(), codigos.end()), primeiro + 50);
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIEnd"), QStringLiteral("CODEND"), 1, 0), primeiro + 51);
}

TEST_P(DuasEstacoesTest, SenhaErradaOuCenarioDesconhecido) {
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), QStringLiteral("outra"),
                                      QStringLiteral("PegaCodigo"), {{}});
  ASSERT_EQ(r.size(), 1u);
  // A refused login ends with code 2 and prints nothing to the output.
  EXPECT_EQ(r[0].codigo, 2);
  EXPECT_TRUE(r[0].saida.isEmpty());
  const auto s = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, QStringLiteral("Nenhum"), {{}});
  // Here the password is right, so the station gets past the login and ends with code 3 for the
  // unknown scenario.
  EXPECT_EQ(s[0].codigo, 3);
}

DV_DB_TEST_SUITE(DuasEstacoesTest);

}  // namespace

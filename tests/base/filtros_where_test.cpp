/*
 * Checks that TMontaWhere turns the editor's text lines into SQL conditions with bound values, and
 * that LeLinhaFiltro refuses malformed lines and reads a good one into parts that
 * EscreveLinhaFiltro can write back.
 */
#include <gtest/gtest.h>

#include "base/montaWhere.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

class FiltrosWhere : public DmTSITest {
 protected:
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); }
};

TEST_P(FiltrosWhere, FiltroComAspaNoValorViraParametro) {
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO) VALUES ('K1', 0, 'O''Brien')"));
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO) VALUES ('K2', 0, 'Outro')"));
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT CHAVE, DESCRICAO FROM TSIPAR") << QStringLiteral("ORDER BY CHAVE");
  q.Open();
  TMontaWhere mw;
  mw.SetQuery(&q);
  // The middle line is a comment and adds no condition. The last value, compared as plain text,
  // equals no key, so .OU. leaves K1 alone; taken as SQL, its 1=1 would bring K2 back too.
  mw.Condicao << QStringLiteral("( :DESCRICAO: = 'O'Brien') .OU.") << QStringLiteral("// comentário")
              << QStringLiteral("( :CHAVE: = 'x'' OR 1=1 --') .E.");
  mw.AtualizaQuery();
  EXPECT_FALSE(q.SQL.join(QLatin1Char(' ')).contains(QStringLiteral("Brien")));
  EXPECT_FALSE(q.SQL.join(QLatin1Char(' ')).contains(QStringLiteral("1=1")));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CHAVE")).AsString(), QStringLiteral("K1"));
}

DV_DB_TEST_SUITE(FiltrosWhere);

TEST(FiltrosLinha, LinhaMalFormadaRecusada) {
  for (const char* l : {"( :A: = 1) OR 1=1", "( :A: = ?)", "DROP TABLE T", "( :A: = 1; DELETE)"})
    EXPECT_THROW(LeLinhaFiltro(QString::fromUtf8(l)), Exception) << l;
  // The input has no space after null, but the written line does: writing gives one normal form,
  // not a copy of the input.
  const CondicaoFiltro c = LeLinhaFiltro(QStringLiteral("NOT(( :Nome: is null)) .OU."));
  EXPECT_TRUE(c.nega);
  EXPECT_EQ(c.conector, QStringLiteral("OU"));
  EXPECT_EQ(EscreveLinhaFiltro(c), QStringLiteral("NOT(( :Nome: is null )) .OU."));
}

}  // namespace

// Rows written in bulk read back as the row-by-row road writes them, on both
// engines: texts with the characters COPY escapes, empty texts apart from
// NULL, dates and times, defaults of columns not written; a refused row is
// named by its own number even when earlier rows of its block went first.
#include <gtest/gtest.h>

#include "platform/db/BulkInsert.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "tests/support/TestDb.h"

namespace {

class DbBulkInsert : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral("CREATE TABLE TSTLOTE (COD INTEGER NOT NULL, NOME VARCHAR(40), VALOR DECIMAL(15,2), "
                                "DIA DATE, MOMENTO TIMESTAMP, ATIVO CHAR(1) DEFAULT 'S' NOT NULL, PRIMARY KEY (COD))"));
    Db().Catalog().Invalidate();
  }
  std::vector<db::BulkColumn> Colunas() {
    return {{"COD", db::FieldType::Integer},   {"NOME", db::FieldType::String},      {"VALOR", db::FieldType::Float},
            {"DIA", db::FieldType::Date},      {"MOMENTO", db::FieldType::DateTime}, {"ATIVO", db::FieldType::String}};
  }
  QString Texto(const QString& sql) { return Db().SelectValue(sql).toString(); }
};
DV_DB_TEST_SUITE(DbBulkInsert);

TEST_P(DbBulkInsert, ValuesComeBackAsWritten) {
  db::TransactionTicket tx;
  const QDateTime momento(QDate(2018, 11, 4), QTime(0, 30, 15, 250), Qt::UTC);
  const std::vector<bool> cinco{true, true, true, true, true, false};
  {
    tx = Db().StartTransaction();
    db::BulkInsert lote(Db(), QStringLiteral("TSTLOTE"), Colunas(), 2);
    lote.Add({1LL, QStringLiteral("tab\there\\ back\nline\r ÇÃO 漢字"), 12.5, QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC), momento, {}},
             cinco, 1);
    lote.Add({2LL, QStringLiteral(""), QVariant(), QVariant(), QVariant(), {}}, cinco, 2);
    lote.Add({3LL, QStringLiteral("\\N"), -0.1, QVariant(), QVariant(), QStringLiteral("N")},
             {true, true, true, false, false, true}, 3);
    lote.Flush();
    Db().Commit(tx);
  }
  EXPECT_EQ(Texto(QStringLiteral("SELECT NOME FROM TSTLOTE WHERE COD = 1")),
            QStringLiteral("tab\there\\ back\nline\r ÇÃO 漢字"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT VALOR FROM TSTLOTE WHERE COD = 1")).toDouble(), 12.5);
  // An empty text stays a text; NULL stays NULL; "\N" is a text like any other.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSTLOTE WHERE NOME = '' AND VALOR IS NULL")).toInt(), 1);
  EXPECT_EQ(Texto(QStringLiteral("SELECT NOME FROM TSTLOTE WHERE COD = 3")), QStringLiteral("\\N"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT ATIVO FROM TSTLOTE WHERE COD = 1")), QStringLiteral("S"));  // the default
  EXPECT_EQ(Texto(QStringLiteral("SELECT ATIVO FROM TSTLOTE WHERE COD = 3")), QStringLiteral("N"));
  db::Query q(nullptr, &Db());
  q.SQL << QStringLiteral("SELECT DIA, MOMENTO FROM TSTLOTE WHERE COD = 1");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("29/02/2024"));
  EXPECT_EQ(os::ToQDateTime(q.Fields(1).AsDateTime()), momento);
}

TEST_P(DbBulkInsert, ARefusedRowIsNamedByItsNumber) {
  db::TransactionTicket tx;
  const std::vector<bool> dois{true, true, false, false, false, false};
  tx = Db().StartTransaction();
  db::BulkInsert lote(Db(), QStringLiteral("TSTLOTE"), Colunas(), 100);
  try {
    for (int i = 1; i <= 10; ++i) lote.Add({static_cast<qlonglong>(i == 7 ? 3 : i), QStringLiteral("X"), {}, {}, {}, {}}, dois, 100 + i);
    lote.Flush();
    FAIL() << "a repeated key was accepted";
  } catch (const db::EKeyViolation&) {
    EXPECT_EQ(lote.FailedNumber(), 107);
  }
  lote.Discard();
  Db().Rollback(tx);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSTLOTE")).toInt(), 0);
}

}  // namespace

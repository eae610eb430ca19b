// Statements of SelectValue and ExecSQL stay prepared between calls: values
// stay fresh, a failure leaves the next call working, reconnecting and a
// change of the data model by another connection are survived.
#include <gtest/gtest.h>

#include "platform/db/Errors.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbConnectionCache : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<dvtest::FreshDatabase>(GetParam(), false);
    Db().ExecSQL(QStringLiteral("CREATE TABLE CACHE_T (K INTEGER NOT NULL, V VARCHAR(10), PRIMARY KEY (K))"));
  }
  Connection& Db() { return fresh_->Db(); }
  bool Pg() const { return GetParam() == Engine::PostgreSQL; }
  void Insere(int k, const QString& v) {
    Db().ExecSQL(QStringLiteral("INSERT INTO CACHE_T (K, V) VALUES (:K, :V)"),
                 {{QStringLiteral("K"), {k, FieldType::Integer}}, {QStringLiteral("V"), {v, FieldType::String}}});
  }
  QVariant Valor(int k) {
    return Db().SelectValue(QStringLiteral("SELECT V FROM CACHE_T WHERE K = :K"), {{QStringLiteral("K"), {k, FieldType::Integer}}});
  }
  // Prepared statements the server holds for this session whose text has `trecho`.
  int PreparadasNoServidor(const QString& trecho) {
    return Db()
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE :T"),
                     {{QStringLiteral("T"), {QStringLiteral("%") + trecho + QStringLiteral("%"), FieldType::String}}})
        .toInt();
  }
  std::unique_ptr<dvtest::FreshDatabase> fresh_;
};

TEST_P(DbConnectionCache, RepeatedCallsSeeTheCurrentData) {
  db::TransactionTicket tx;
  Insere(1, QStringLiteral("um"));
  Insere(2, QStringLiteral("dois"));
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("um"));
  EXPECT_EQ(Valor(2).toString(), QStringLiteral("dois"));
  EXPECT_FALSE(Valor(3).isValid());
  const QString altera = QStringLiteral("UPDATE CACHE_T SET V = :V WHERE K = :K");
  EXPECT_EQ(Db().ExecSQL(altera, {{"V", {QStringLiteral("novo"), FieldType::String}}, {"K", {1, FieldType::Integer}}}), 1);
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("novo"));
  EXPECT_EQ(Db().ExecSQL(altera, {{"V", {QStringLiteral("x"), FieldType::String}}, {"K", {9, FieldType::Integer}}}), 0);

  // Inside a transaction, and after rolling it back.
  tx = Db().StartTransaction();
  Insere(3, QStringLiteral("tres"));
  EXPECT_EQ(Valor(3).toString(), QStringLiteral("tres"));
  Db().Rollback(tx);
  EXPECT_FALSE(Valor(3).isValid());

  // Reading only the first of many rows leaves nothing open: a change that
  // another connection makes meanwhile shows at once (on SQLite a statement
  // left reading would keep its snapshot).
  const QString primeiro = QStringLiteral("SELECT K FROM CACHE_T WHERE K >= :K ORDER BY K");
  EXPECT_EQ(Db().SelectValue(primeiro, {{"K", {0, FieldType::Integer}}}).toInt(), 1);
  fresh_->SecondConnection()->ExecSQL(QStringLiteral("DELETE FROM CACHE_T WHERE K = 1"));
  EXPECT_FALSE(Valor(1).isValid());
  EXPECT_EQ(Db().SelectValue(primeiro, {{"K", {0, FieldType::Integer}}}).toInt(), 2);
}

TEST_P(DbConnectionCache, AFailureLeavesTheNextCallWorkingWithTheSameMessages) {
  db::TransactionTicket tx;
  Insere(1, QStringLiteral("um"));
  // The same key violation, from the kept statement and from a fresh one.
  QString primeira, segunda;
  try {
    Insere(1, QStringLiteral("de novo"));
    FAIL() << "expected a key violation";
  } catch (const EKeyViolation& e) {
    primeira = e.Message();
  }
  try {
    Insere(1, QStringLiteral("de novo"));
    FAIL() << "expected a key violation";
  } catch (const EKeyViolation& e) {
    segunda = e.Message();
  }
  EXPECT_EQ(primeira, segunda);
  EXPECT_NO_THROW(Insere(2, QStringLiteral("dois")));
  EXPECT_EQ(Valor(2).toString(), QStringLiteral("dois"));

  // A parameter without a value, then the same text with all of them.
  try {
    Db().SelectValue(QStringLiteral("SELECT V FROM CACHE_T WHERE K = :K"));
    FAIL() << "expected a missing parameter";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Parâmetro 'K' sem valor."));
  }
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("um"));

  // A failure inside a transaction; after the rollback the same statement runs.
  tx = Db().StartTransaction();
  EXPECT_THROW(Insere(2, QStringLiteral("dup")), EKeyViolation);
  Db().Rollback(tx);
  Insere(3, QStringLiteral("tres"));
  EXPECT_EQ(Valor(3).toString(), QStringLiteral("tres"));
}

TEST_P(DbConnectionCache, ReconnectingAndAChangedTableAreSurvived) {
  Insere(1, QStringLiteral("um"));
  const QString todas = QStringLiteral("SELECT * FROM CACHE_T WHERE K = :K");
  EXPECT_EQ(Db().SelectValue(todas, {{"K", {1, FieldType::Integer}}}).toInt(), 1);
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("um"));

  const quint64 geracao = Db().Generation();
  Db().Close();
  EXPECT_THROW(Valor(1), EDatabaseError);
  Db().Open(fresh_->Params());
  EXPECT_NE(Db().Generation(), geracao);
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("um"));
  Insere(2, QStringLiteral("dois"));
  EXPECT_EQ(Valor(2).toString(), QStringLiteral("dois"));
  EXPECT_EQ(Db().SelectValue(todas, {{"K", {2, FieldType::Integer}}}).toInt(), 2);

  // Another connection recreates the table with its columns in another
  // order: the statements kept here give what a fresh one gives.
  {
    auto outra = fresh_->SecondConnection();
    outra->ExecSQL(QStringLiteral("DROP TABLE CACHE_T"));
    outra->ExecSQL(QStringLiteral("CREATE TABLE CACHE_T (V VARCHAR(10), K INTEGER NOT NULL, PRIMARY KEY (K))"));
    outra->ExecSQL(QStringLiteral("INSERT INTO CACHE_T (V, K) VALUES ('outro', 1)"));
  }
  EXPECT_EQ(Db().SelectValue(todas, {{"K", {1, FieldType::Integer}}}).toString(), QStringLiteral("outro"));
  EXPECT_EQ(Valor(1).toString(), QStringLiteral("outro"));
  EXPECT_FALSE(Valor(2).isValid());

  // The same on this connection, through ExecSQL.
  Db().ExecSQL(QStringLiteral("DROP TABLE CACHE_T"));
  Db().ExecSQL(QStringLiteral("CREATE TABLE CACHE_T (K INTEGER NOT NULL, X INTEGER, V VARCHAR(10), PRIMARY KEY (K))"));
  Insere(5, QStringLiteral("cinco"));
  EXPECT_EQ(Valor(5).toString(), QStringLiteral("cinco"));
  EXPECT_EQ(Db().SelectValue(todas, {{"K", {5, FieldType::Integer}}}).toInt(), 5);
}

// On the server: one prepared statement per text however often it runs, and
// no more of them than the cache holds however many texts run.
class DbConnectionCacheServidor : public DbConnectionCache {};

TEST_P(DbConnectionCacheServidor, ServerKeepsOneStatementPerTextAndABoundedNumber) {
  Insere(1, QStringLiteral("um"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Valor(1).toString(), QStringLiteral("um"));
  EXPECT_EQ(PreparadasNoServidor(QStringLiteral("SELECT V FROM CACHE_T WHERE K = $1")), 1);
  for (int i = 0; i < 200; ++i)
    Db().SelectValue(QStringLiteral("SELECT V FROM CACHE_T WHERE K = :K AND %1 = %1").arg(i), {{"K", {1, FieldType::Integer}}});
  const int total = PreparadasNoServidor(QStringLiteral("CACHE_T"));
  EXPECT_GT(total, 1);
  EXPECT_LE(total, 64);
}

INSTANTIATE_TEST_SUITE_P(Db, DbConnectionCache, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DbConnectionCacheServidor);
INSTANTIATE_TEST_SUITE_P(Db, DbConnectionCacheServidor, ::testing::ValuesIn(dvtest::PostgresEngines()),
                         dvtest::EngineName);

}  // namespace

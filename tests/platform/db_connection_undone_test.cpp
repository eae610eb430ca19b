// RunUndone: whatever the function wrote is gone afterwards, whether it ends
// or fails, while the caller's pending writes and transaction stay.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbConnectionUndone : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<dvtest::FreshDatabase>(GetParam(), false);
    Db().ExecSQL(QStringLiteral("CREATE TABLE DESFAZ_T (K INTEGER NOT NULL, PRIMARY KEY (K))"));
  }
  Connection& Db() { return fresh_->Db(); }
  void Insere(int k) { Db().ExecSQL(QStringLiteral("INSERT INTO DESFAZ_T (K) VALUES (:K)"), {{"K", {k, FieldType::Integer}}}); }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM DESFAZ_T")).toInt(); }
  std::unique_ptr<dvtest::FreshDatabase> fresh_;
};

TEST_P(DbConnectionUndone, WritesAreUndoneInsideAndOutsideATransaction) {
  db::TransactionTicket tx;
  int vistas = 0;
  // Outside a transaction: its own, rolled back; nothing stays open.
  Db().RunUndone([&] {
    Insere(1);
    vistas = Linhas();
  });
  EXPECT_EQ(vistas, 1);
  EXPECT_EQ(Linhas(), 0);
  EXPECT_FALSE(Db().InTransaction());

  // Inside the caller's transaction: the caller's row stays, also after a
  // failure that broke a statement (PostgreSQL would refuse the rest).
  tx = Db().StartTransaction();
  Insere(5);
  Db().RunUndone([&] { Insere(6); });
  EXPECT_THROW(Db().RunUndone([&] {
    Insere(7);
    Insere(5);  // key violation
  }),
               Exception);
  EXPECT_TRUE(Db().InTransaction());
  Insere(8);
  Db().Commit(tx);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT SUM(K) FROM DESFAZ_T")).toInt(), 13);

  // A failure outside a transaction leaves none open.
  EXPECT_THROW(Db().RunUndone([&] { throw Exception(QStringLiteral("falhou")); }), Exception);
  EXPECT_FALSE(Db().InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Db, DbConnectionUndone, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace

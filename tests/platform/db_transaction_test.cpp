// Who may end a transaction: only the code that began it. Nested work runs
// in a savepoint that it ends itself; ending another's work is refused.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbTransaction : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<dvtest::FreshDatabase>(GetParam(), false);
    Db().ExecSQL(QStringLiteral("CREATE TABLE TRANS_T (K INTEGER NOT NULL, PRIMARY KEY (K))"));
  }
  Connection& Db() { return fresh_->Db(); }
  void Insere(int k) { Db().ExecSQL(QStringLiteral("INSERT INTO TRANS_T (K) VALUES (:K)"), {{"K", {k, FieldType::Integer}}}); }
  int Soma() { return Db().SelectValue(QStringLiteral("SELECT COALESCE(SUM(K), 0) FROM TRANS_T")).toInt(); }
  std::unique_ptr<dvtest::FreshDatabase> fresh_;
};

TEST_P(DbTransaction, NestedWorkIsASavepointItsCodeEnds) {
  const TransactionTicket externa = Db().StartTransaction();
  Insere(1);
  {
    Transaction aninhada(Db());  // a savepoint: the caller's work stays open
    Insere(2);
    aninhada.Commit();
  }
  EXPECT_EQ(Db().TransactionDepth(), 1);
  {
    Transaction falha(Db());
    Insere(4);
    EXPECT_THROW(Insere(1), EKeyViolation);  // PostgreSQL spoils the savepoint, not the transaction
  }  // not ended: rolled back to its savepoint
  EXPECT_THROW(Db().InOwnTransaction([&] {
    Insere(8);
    throw Exception(QStringLiteral("recusado"));
  }),
               Exception);
  EXPECT_TRUE(Db().InTransaction());
  Insere(16);
  Db().Commit(externa);
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Soma(), 1 + 2 + 16);
}

TEST_P(DbTransaction, NoCodeEndsWorkItDidNotBegin) {
  const TransactionTicket externa = Db().StartTransaction();
  Insere(1);
  // A step given the caller's transaction commits nothing of it.
  const TransactionTicket aninhada = Db().Begin();
  Insere(2);
  EXPECT_THROW(Db().Commit(externa), ETransactionOwner);  // nested work still open
  EXPECT_THROW(Db().Commit(TransactionTicket()), ETransactionOwner);
  EXPECT_EQ(Db().TransactionDepth(), 2);
  Db().Commit(aninhada);
  EXPECT_THROW(Db().Commit(aninhada), ETransactionOwner);  // already ended
  // The owner's rollback undoes everything, nested work included.
  Db().Rollback(externa);
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Soma(), 0);
  // A commit of a transaction that already ended is not reported as stored.
  EXPECT_THROW(Db().Commit(externa), EDatabaseError);
  EXPECT_NO_THROW(Db().Rollback(externa));
  // An outer rollback that ends a nested frame leaves its ticket stale.
  const TransactionTicket a = Db().Begin();
  const TransactionTicket b = Db().Begin();
  Db().Rollback(a);
  EXPECT_THROW(Db().Commit(b), EDatabaseError);
  EXPECT_FALSE(Db().InTransaction());
}

TEST_P(DbTransaction, WorkQueuedForTheEndRunsAfterCommitAndRollback) {
  QStringList feito;
  Db().RunAfterTransaction([&] { feito << QStringLiteral("fora"); });
  EXPECT_EQ(feito, QStringList{QStringLiteral("fora")});  // none open: at once
  for (bool confirma : {true, false}) {
    feito.clear();
    Transaction t(Db());
    Insere(confirma ? 3 : 5);
    {
      Transaction aninhada(Db());
      Db().RunAfterTransaction([&] {
        EXPECT_FALSE(Db().InTransaction());
        Db().InOwnTransaction([&] { Insere(confirma ? 100 : 200); });
        feito << QStringLiteral("depois");
      });
      aninhada.Commit();
    }
    EXPECT_TRUE(feito.isEmpty());
    if (confirma) t.Commit();
    else t.Rollback();
    EXPECT_EQ(feito, QStringList{QStringLiteral("depois")});
  }
  EXPECT_EQ(Soma(), 3 + 100 + 200);
}

INSTANTIATE_TEST_SUITE_P(Db, DbTransaction, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace

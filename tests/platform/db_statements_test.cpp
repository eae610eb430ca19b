// Datasets run their statements prepared once per connection and text: the
// values stay fresh, the columns follow a table another connection made
// again, and the connection counts every statement it sends. The write
// epoch moves with every write and transaction boundary, never with a read;
// the rows epoch leaves out the boundaries that change no row.
#include <gtest/gtest.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/WriteEpochs.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

// Each test runs once per engine that TestEngines() gives, on a new database holding one table,
// STM_T, with the single row (1, 'um', 1.5). Consulta makes datasets on the database's own
// connection, while SecondConnection plays another session whose changes those datasets must
// notice.
class DbStatements : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<dvtest::FreshDatabase>(GetParam(), false);
    Db().ExecSQL(QStringLiteral("CREATE TABLE STM_T (K INTEGER NOT NULL, V VARCHAR(10), N DECIMAL(10,2), "
                                "PRIMARY KEY (K))"));
    Db().ExecSQL(QStringLiteral("INSERT INTO STM_T (K, V, N) VALUES (1, 'um', 1.5)"));
  }
  Connection& Db() { return fresh_->Db(); }
  // The dataset comes back closed, its text replaced by the one given; the caller sets the
  // parameters and opens it. It works on the fixture's connection, so it must not outlive fresh_,
  // which holds for a local of a test body.
  std::unique_ptr<Query> Consulta(const QString& sql) {
    auto q = std::make_unique<Query>(nullptr, &Db());
    q->SQL = QStringList{sql};
    return q;
  }
  std::unique_ptr<dvtest::FreshDatabase> fresh_;
};

TEST_P(DbStatements, ReopeningADatasetCostsOneStatementAndSeesOtherSessions) {
  auto q = Consulta(QStringLiteral("SELECT K, V, N FROM STM_T WHERE K = :K"));
  q->ParamByName(QStringLiteral("K")).SetAsInteger(1);
  q->Open();
  EXPECT_EQ(q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("um"));
  // Kept from the row holding 1.5, to show below that the column's type stays the same when the
  // value becomes 2.25.
  const FieldType tipo = q->FieldByName(QStringLiteral("N")).DataType();
  q->Close();
  fresh_->SecondConnection()->ExecSQL(QStringLiteral("UPDATE STM_T SET V = 'outro', N = 2.25 WHERE K = 1"));
  // Taken after the first open, so whatever that open had to send is left out of the difference:
  // three reopenings must add exactly three statements.
  const quint64 antes = Db().StatementCount();
  for (int i = 0; i < 3; ++i) {
    // On the first pass the dataset is already closed, on the later ones it is open; neither close
    // may add to the count.
    q->Close();
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("outro"));
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("N")).AsFloat(), 2.25);
    EXPECT_EQ(q->FieldByName(QStringLiteral("N")).DataType(), tipo);
  }
  EXPECT_EQ(Db().StatementCount() - antes, 3u);

  // Two datasets of the same text open side by side, and the same text
  // again after one of them failed to bind.
  auto r = Consulta(QStringLiteral("SELECT K, V, N FROM STM_T WHERE K = :K"));
  // No row has K = 2, so r is empty while q, with the same text, still stands on row 1. The two
  // must share neither parameter values nor position.
  r->ParamByName(QStringLiteral("K")).SetAsInteger(2);
  r->Open();
  EXPECT_TRUE(r->IsEmpty());
  EXPECT_EQ(q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("outro"));
  // This table does not exist, so the open throws. Reopening r afterwards, with 1 in place of 2,
  // shows that the connection still serves the shared text.
  auto ruim = Consulta(QStringLiteral("SELECT K FROM STM_NAO_EXISTE WHERE K = :K"));
  ruim->ParamByName(QStringLiteral("K")).SetAsInteger(1);
  EXPECT_THROW(ruim->Open(), EDatabaseError);
  r->Close();
  r->ParamByName(QStringLiteral("K")).SetAsInteger(1);
  r->Open();
  EXPECT_EQ(r->FieldByName(QStringLiteral("K")).AsInteger(), 1);
}

TEST_P(DbStatements, ColumnsFollowATableMadeAgainByAnotherConnection) {
  // With SELECT * the text stays the same while its columns depend on the table, so columns
  // remembered from the first open would be wrong at the second.
  auto q = Consulta(QStringLiteral("SELECT * FROM STM_T WHERE K = :K"));
  q->RequestLive = true;
  q->ParamByName(QStringLiteral("K")).SetAsInteger(1);
  q->Open();
  EXPECT_EQ(q->FieldNames(), (QStringList{QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("N")}));
  q->Close();
  {
    auto outra = fresh_->SecondConnection();
    outra->ExecSQL(QStringLiteral("DROP TABLE STM_T"));
    // The column order changes as well as the set: N moves from third to first and X is new.
    // Reading by the old positions would take 3.5 for K.
    outra->ExecSQL(QStringLiteral("CREATE TABLE STM_T (N DECIMAL(10,2), X INTEGER, K INTEGER NOT NULL, "
                                  "V VARCHAR(10), PRIMARY KEY (K))"));
    outra->ExecSQL(QStringLiteral("INSERT INTO STM_T (N, X, K, V) VALUES (3.5, 7, 1, 'novo')"));
  }
  // The table was made again outside this connection, so its catalogue has to drop what it knew
  // before the live dataset opens.
  Db().Catalog().Invalidate();
  q->Open();
  EXPECT_EQ(q->FieldNames(),
            (QStringList{QStringLiteral("N"), QStringLiteral("X"), QStringLiteral("K"), QStringLiteral("V")}));
  EXPECT_EQ(q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("novo"));
  EXPECT_EQ(q->FieldByName(QStringLiteral("X")).AsInteger(), 7);
  EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("N")).AsFloat(), 3.5);
  // The live dataset still writes to the table as it stands.
  q->Edit();
  q->FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("gravado"));
  q->Post();
  // Read back with a separate statement, so the check rests on the stored row and not on the
  // dataset's own copy.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT V FROM STM_T WHERE K = 1")).toString(), QStringLiteral("gravado"));
}

// A text read and written again and again (on SQLite straight through the
// engine's own statements after the first time) gives the values the first
// read gave, sees a column another connection added, and refuses a
// duplicate key with the same exception, the transaction going on after
// its savepoint.
TEST_P(DbStatements, RepeatedReadsAndPostsKeepValuesAndErrors) {
  Db().ExecSQL(QStringLiteral("CREATE TABLE STM_D (K INTEGER NOT NULL, T VARCHAR(20), D DATE, H TIMESTAMP, "
                              "F FLOAT, PRIMARY KEY (K))"));
  // The order by key matters: the edit, Next and Delete further down find their rows by position.
  auto q = Consulta(QStringLiteral("SELECT * FROM STM_D WHERE K >= :K ORDER BY K"));
  q->RequestLive = true;
  q->ParamByName(QStringLiteral("K")).SetAsInteger(0);
  q->Open();
  // Row 1 has accents, quotes and a leap day, row 2 is null in all but its key, and row 3 has an
  // empty text, midnight and a negative fraction.
  const struct {
    int k;
    QVariant t, d, h, f;
  } linhas[] = {
      {1, QStringLiteral("ação 'ç'"), QDate(2024, 2, 29), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)), 1.25},
      {2, QVariant(), QVariant(), QVariant(), QVariant()},
      {3, QStringLiteral(""), QDate(1899, 12, 30), QDateTime(QDate(2000, 1, 1), QTime(0, 0)), -0.5},
  };
  for (const auto& l : linhas) {
    q->Append();
    q->FieldByName(QStringLiteral("K")).SetAsInteger(l.k);
    q->FieldByName(QStringLiteral("T")).SetValue(l.t);
    q->FieldByName(QStringLiteral("D")).SetValue(l.d);
    q->FieldByName(QStringLiteral("H")).SetValue(l.h);
    q->FieldByName(QStringLiteral("F")).SetValue(l.f);
    q->Post();
  }
  // Reads the whole dataset anew, one joined line per row. Null is written as <null> so that it
  // cannot pass for an empty text: row 3 must begin "3||", not "3|<null>|".
  auto le = [&] {
    QStringList r;
    q->Close();
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      QStringList c;
      for (const char* n : {"K", "T", "D", "H", "F"}) {
        const Field& f = q->FieldByName(QLatin1String(n));
        c << (f.IsNull() ? QStringLiteral("<null>") : f.AsString());
      }
      r << c.join(QLatin1Char('|'));
    }
    return r;
  };
  const QStringList primeira = le();
  ASSERT_EQ(primeira.size(), 3);
  // Only the start of the line is fixed here, leaving open how dates and floats are written; the
  // repeated reads below are compared with this one in full.
  EXPECT_TRUE(primeira[0].startsWith(QStringLiteral("1|ação 'ç'|"))) << primeira[0].toStdString();
  EXPECT_TRUE(primeira[1].startsWith(QStringLiteral("2|<null>|<null>|<null>|<null>"))) << primeira[1].toStdString();
  EXPECT_TRUE(primeira[2].startsWith(QStringLiteral("3||"))) << primeira[2].toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(le(), primeira);
  // Bound values select the same rows.
  q->Close();
  // Rows 2 and 3 match. The parameter stays at 2 for the rest of the test, so each later open
  // starts at row 2.
  q->ParamByName(QStringLiteral("K")).SetAsInteger(2);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);

  {
    Transaction t(Db());
    {
      // Key 3 is taken, so the post fails. PostgreSQL refuses further statements in a transaction
      // after an error until it is rolled back to a savepoint; without this inner scope the post
      // of row 4 would fail too.
      Transaction tentativa(Db());  // a savepoint, rolled back as it goes
      q->Append();
      q->FieldByName(QStringLiteral("K")).SetAsInteger(3);
      EXPECT_THROW(q->Post(), EKeyViolation);
      // Drops the refused row before the next Append starts one with K = 4.
      q->Cancel();
    }
    q->Append();
    q->FieldByName(QStringLiteral("K")).SetAsInteger(4);
    q->Post();
    t.Commit();
  }
  // Rows 1 to 3 and the new 4; the refused duplicate left nothing behind.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM STM_D")).toInt(), 4);
  // An update and a delete of posted rows; a row another connection changed
  // is not found.
  q->Close();
  q->Open();
  q->Edit();
  q->FieldByName(QStringLiteral("T")).SetAsString(QStringLiteral("dois"));
  q->Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT T FROM STM_D WHERE K = 2")).toString(), QStringLiteral("dois"));
  q->Next();
  // Next moved from row 2 to row 3, so rows 1, 2 and 4 remain.
  q->Delete();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM STM_D")).toInt(), 3);

  // A column another connection adds shows at the next read.
  fresh_->SecondConnection()->ExecSQL(QStringLiteral("ALTER TABLE STM_D ADD COLUMN X INTEGER DEFAULT 7"));
  Db().Catalog().Invalidate();
  q->Close();
  q->Open();
  ASSERT_NE(q->FindField(QStringLiteral("X")), nullptr);
  // The dataset stands on row 2, stored before the column existed, so the 7 comes from the
  // column's default.
  EXPECT_EQ(q->FieldByName(QStringLiteral("X")).AsInteger(), 7);
}

TEST_P(DbStatements, TheWriteEpochMovesWithWritesAndTransactionsOnly) {
  auto q = Consulta(QStringLiteral("SELECT * FROM STM_T WHERE K = :K"));
  q->RequestLive = true;
  q->ParamByName(QStringLiteral("K")).SetAsInteger(1);

  // The epoch is asked of the class, not of one connection, which is why the last check can see a
  // write made through the second connection.
  quint64 epoca = Connection::WriteEpoch();
  // Each call also takes the current epoch as the new starting point, so it answers only for what
  // happened since the call before. An extra call between a step and its check would hide the
  // step.
  auto mudou = [&] {
    const quint64 agora = Connection::WriteEpoch();
    const bool m = agora != epoca;
    epoca = agora;
    return m;
  };
  q->Open();
  Db().SelectValue(QStringLiteral("SELECT V FROM STM_T WHERE K = :K"), {{QStringLiteral("K"), {1, FieldType::Integer}}});
  EXPECT_FALSE(mudou()) << "reading";

  q->Edit();
  q->FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("dois"));
  q->Post();
  EXPECT_TRUE(mudou()) << "a dataset's post";
  Db().ExecSQL(QStringLiteral("UPDATE STM_T SET V = :V WHERE K = 1"), {{QStringLiteral("V"), {QStringLiteral("tres"), FieldType::String}}});
  EXPECT_TRUE(mudou()) << "ExecSQL";
  auto exec = Consulta(QStringLiteral("DELETE FROM STM_T WHERE K = :K"));
  // No row has K = 99: the epoch moves because a write was sent, even when it changes no row.
  exec->ParamByName(QStringLiteral("K")).SetAsInteger(99);
  exec->ExecSQL();
  EXPECT_TRUE(mudou()) << "a dataset's ExecSQL";
  const TransactionTicket t = Db().StartTransaction();
  EXPECT_TRUE(mudou()) << "a transaction's start";
  Db().Commit(t);
  EXPECT_TRUE(mudou()) << "its end";
  fresh_->SecondConnection()->ExecSQL(QStringLiteral("UPDATE STM_T SET V = 'quatro' WHERE K = 1"));
  EXPECT_TRUE(mudou()) << "another connection's write";
}

TEST_P(DbStatements, ATableKeepsItsEpochWhileOnlyOtherTablesAreWritten) {
  Db().ExecSQL(QStringLiteral("CREATE TABLE STM_U (K INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))"));
  quint64 t = TableWriteEpoch(QStringLiteral("STM_T"));
  // Compares and then moves its starting point, so each check covers just the steps since the
  // previous call.
  auto mudouT = [&] {
    const quint64 agora = TableWriteEpoch(QStringLiteral("STM_T"));
    const bool m = agora != t;
    t = agora;
    return m;
  };
  Db().ExecSQL(QStringLiteral("INSERT INTO STM_U (K, V) VALUES (1, 'a')"));
  Db().ExecSQL(QStringLiteral("update stm_u set V = 'b'"));
  auto u = Consulta(QStringLiteral("SELECT * FROM STM_U"));
  u->RequestLive = true;
  u->Open();
  u->Edit();
  u->FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("c"));
  u->Post();
  {
    Transaction sp(Db());  // outermost
    EXPECT_TRUE(mudouT()) << "a transaction's start";
    {
      Transaction interna(Db());  // a savepoint
      EXPECT_TRUE(mudouT()) << "a savepoint's start";
      Db().ExecSQL(QStringLiteral("DELETE FROM STM_U WHERE K = 2"));
      interna.Commit();
    }
    // Since the last call only the delete in STM_U and the inner commit have run, so neither may
    // move the epoch of STM_T.
    EXPECT_FALSE(mudouT()) << "another table's writes and a savepoint's release";
    {
      Transaction desfeita(Db());
      // The answer is dropped on purpose: the call absorbs the savepoint's start, so the check
      // after the block speaks for the rollback.
      mudouT();
      Db().ExecSQL(QStringLiteral("DELETE FROM STM_U WHERE K = 1"));
      desfeita.Rollback();
    }
    EXPECT_TRUE(mudouT()) << "a rollback";
    sp.Commit();
  }
  EXPECT_TRUE(mudouT()) << "the transaction's end";
  // Nothing ran since the line above, so asking for the epoch does not itself move it.
  EXPECT_FALSE(mudouT());
  Db().ExecSQL(QStringLiteral("UPDATE STM_T SET V = 'x' WHERE K = 1"));
  EXPECT_TRUE(mudouT()) << "its own write";

  // The texts are only parsed, not run. Leading blanks, a line break and lower case are accepted
  // and the name comes back in capitals; a DELETE without FROM, a name with a schema, a word
  // merely beginning with UPDATE, a read and a leading WITH all give an empty name.
  for (const auto& [sql, tabela] : std::vector<std::pair<const char*, const char*>>{
           {"INSERT INTO TGFCAB (NUNOTA) VALUES (1)", "TGFCAB"},
           {"  update\ntgfite SET X = 1", "TGFITE"},
           {"DELETE FROM TGFVAR WHERE 1 = 1", "TGFVAR"},
           {"DELETE TGFVAR", ""},
           {"UPDATE public.TGFCAB SET X = 1", ""},
           {"UPDATED_AT", ""},
           {"SELECT * FROM TGFCAB", ""},
           {"WITH X AS (SELECT 1) UPDATE TGFCAB SET A = 1", ""}})
    EXPECT_EQ(WrittenTable(QString::fromLatin1(sql)), QString::fromLatin1(tabela)) << sql;
}

// The rows epoch counts only what may change rows (writes, rollbacks), so a
// row kept across a savepoint or a commit stays; the lock count moves with
// every statement that locks rows one by one.
TEST_P(DbStatements, TheRowsEpochLeavesOutBoundariesThatChangeNoRow) {
  Db().ExecSQL(QStringLiteral("CREATE TABLE STM_U (K INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))"));
  quint64 r = TableRowsEpoch(QStringLiteral("STM_T"));
  auto mudou = [&] {
    const quint64 agora = TableRowsEpoch(QStringLiteral("STM_T"));
    const bool m = agora != r;
    r = agora;
    return m;
  };
  {
    Transaction externa(Db());
    {
      Transaction interna(Db());
      Db().ExecSQL(QStringLiteral("INSERT INTO STM_U (K, V) VALUES (1, 'a')"));
      interna.Commit();
    }
    // The starting point was taken before both transactions began, so this one check covers the
    // two starts, the insert in STM_U and the inner commit.
    EXPECT_FALSE(mudou()) << "a transaction's and a savepoint's start, another table's write, a release";
    {
      Transaction desfeita(Db());
      // Nothing was written inside, yet the rollback must count: the epoch moves with the rollback
      // itself, not with rows found to be undone.
      desfeita.Rollback();
    }
    EXPECT_TRUE(mudou()) << "a rollback to a savepoint";
    Db().ExecSQL(QStringLiteral("UPDATE STM_T SET V = 'x' WHERE K = 1"));
    EXPECT_TRUE(mudou()) << "its own write";
    externa.Commit();
  }
  EXPECT_FALSE(mudou()) << "a commit";
  {
    // The outer transaction has ended, so this one is outermost: a full rollback must count just
    // as one to a savepoint does.
    Transaction desfeita(Db());
    desfeita.Rollback();
  }
  EXPECT_TRUE(mudou()) << "a rollback";

  const quint64 travas = RowLockCount();
  Transaction t(Db());
  Db().SelectValue(QStringLiteral("SELECT V FROM STM_T WHERE K = 1"));
  EXPECT_EQ(RowLockCount(), travas) << "a plain read";
  // The dialect's locking clause, added to the end of a SELECT. Where it is empty the two
  // statements below are plain reads and the count must stay; otherwise SelectValue and the
  // dataset's open add one each, hence 2.
  const QString trava = Db().GetDialect().RowLockSql();
  Db().SelectValue(QStringLiteral("SELECT V FROM STM_T WHERE K = 1") + trava);
  auto q = Consulta(QStringLiteral("SELECT * FROM STM_T WHERE K = 1") + trava);
  q->Open();
  EXPECT_EQ(RowLockCount(), travas + (trava.isEmpty() ? 0 : 2)) << "statements that lock rows";
  t.Commit();
}

// The TEST_P bodies above run only through this line, which makes one set of them for each engine.
INSTANTIATE_TEST_SUITE_P(Db, DbStatements, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace

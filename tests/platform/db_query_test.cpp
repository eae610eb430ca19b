// The data layer on both engines: live queries, update objects, parameters,
// transactions, the catalogue, cached updates and lookup fields on a live
// query.
#include <gtest/gtest.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/UpdateSQL.h"
#include "platform/db/Dialect.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

// Gives each test a fresh TESTE table whose definition the tests count on: NOME holds 10
// characters, ATIVO may not be null but defaults to 'S', and COD is the key that live updates and
// deletes go by.
class DbQuery : public dvtest::DbTest {
 protected:
  void SetUp() override {
    // The base set-up must come first, because Db() is used right after it.
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral(
        "CREATE TABLE TESTE (COD INTEGER NOT NULL, NOME VARCHAR(10), VALOR DECIMAL(12,2) DEFAULT 0, "
        "DTCAD DATE, DHALT TIMESTAMP, ATIVO CHAR(1) DEFAULT 'S' NOT NULL, PRIMARY KEY (COD))"));
    // The table was made with plain SQL, so the catalogue is told to forget what it had read
    // before the table existed.
    Db().Catalog().Invalidate();
  }
  // Counts what the database holds, not the rows a query keeps in memory, which is how the tests
  // tell a posted row from a pending one. The condition is joined to the statement as SQL text.
  int Count(const QString& where = QStringLiteral("1 = 1")) {
    return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TESTE WHERE ") + where).toInt();
  }
};

TEST_P(DbQuery, LiveQueryInsertsAndUpdatesWithEventsInOrder) {
  Query q;
  q.setObjectName(QStringLiteral("queTeste"));
  // A condition that no row meets still brings back the columns, so the dataset opens empty and
  // ready for inserts.
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  QStringList log;
  q.BeforeInsert = [&](DataSet&) { log << "BeforeInsert"; };
  // A value set here takes the place of the column default: ATIVO ends as N in the database, not
  // as S.
  q.OnNewRecord = [&](DataSet& ds) {
    log << "OnNewRecord";
    ds.FieldByName("ATIVO").SetAsString("N");
  };
  q.AfterInsert = [&](DataSet&) { log << "AfterInsert"; };
  q.BeforeEdit = [&](DataSet&) { log << "BeforeEdit"; };
  // Putting the row count in the log shows when the write happens. For the insert it is 0 before
  // the post and 1 after it, so the INSERT runs between the two events.
  q.BeforePost = [&](DataSet& ds) { log << "BeforePost:" + QString::number(Count()); };
  q.AfterPost = [&](DataSet&) { log << "AfterPost:" + QString::number(Count()); };
  q.Open();
  EXPECT_EQ(q.FieldByName("NOME").Size(), 10);
  EXPECT_EQ(q.FieldByName("DTCAD").DataType(), FieldType::Date);

  q.Append();
  q.FieldByName("COD").SetAsInteger(1);
  q.FieldByName("NOME").SetAsString(QStringLiteral("José"));
  q.FieldByName("VALOR").SetAsFloat(12.5);
  q.FieldByName("DTCAD").SetAsDateTime(os::EncodeDate(2024, 2, 29));
  q.Post();
  EXPECT_EQ(log, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost:0", "AfterPost:1"}));

  log.clear();
  // The posted row stays current although the SELECT would not return it, so it can be edited at
  // once. This post is an UPDATE, and the count stays at 1 on both sides.
  q.Edit();
  q.FieldByName("NOME").SetAsString(QStringLiteral("Maria"));
  q.Post();
  EXPECT_EQ(log, (QStringList{"BeforeEdit", "BeforePost:1", "AfterPost:1"}));

  // A second query reads the table again, so the checks see stored values and not those kept by q.
  Query r;
  r.SQL << QStringLiteral("SELECT COD, NOME, VALOR, DTCAD, ATIVO FROM TESTE");
  r.Open();
  ASSERT_EQ(r.RecordCount(), 1);
  EXPECT_EQ(r.FieldByName("NOME").AsString(), QStringLiteral("Maria"));
  EXPECT_DOUBLE_EQ(r.FieldByName("VALOR").AsFloat(), 12.5);
  EXPECT_EQ(r.FieldByName("DTCAD").AsDateTime(), os::EncodeDate(2024, 2, 29));
  EXPECT_EQ(r.FieldByName("ATIVO").AsString(), QStringLiteral("N"));
}

TEST_P(DbQuery, FailedBeforePostLeavesRecordInEditAndWritesNothing) {
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  // The rule runs before any SQL, so a refusal leaves the table untouched.
  q.BeforePost = [](DataSet& ds) {
    if (ds.FieldByName("NOME").IsNull()) throw Exception(QStringLiteral("Informe o nome."));
  };
  q.Open();
  q.Append();
  q.FieldByName("COD").SetAsInteger(7);
  try {
    q.Post();
    FAIL() << "BeforePost should refuse";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Informe o nome."));
  }
  // The record keeps its state and its values. The second Post succeeds after filling in NOME
  // alone, with COD still 7.
  EXPECT_EQ(q.State(), DataSetState::Insert);
  EXPECT_EQ(Count(), 0);
  q.FieldByName("NOME").SetAsString(QStringLiteral("ok"));
  q.Post();
  EXPECT_EQ(Count(), 1);
}

TEST_P(DbQuery, UntouchedColumnsTakeTheirDefaults) {
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  q.Open();
  q.Append();
  q.FieldByName("COD").SetAsInteger(3);
  // ATIVO was not assigned, so the INSERT has to leave it out for the default to apply. Sending a
  // null instead would break its NOT NULL rule.
  q.Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT ATIVO FROM TESTE WHERE COD = 3")).toString(), QStringLiteral("S"));
}

TEST_P(DbQuery, TextLongerThanColumnIsCut) {
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  q.Open();
  q.Append();
  q.FieldByName("COD").SetAsInteger(1);
  // The 16 letters are cut to 10 on assignment, before the post. PostgreSQL would refuse the
  // longer text for a VARCHAR(10).
  q.FieldByName("NOME").SetAsString(QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(q.FieldByName("NOME").AsString(), QStringLiteral("ABCDEFGHIJ"));
  q.Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOME FROM TESTE")).toString(), QStringLiteral("ABCDEFGHIJ"));
}

TEST_P(DbQuery, ParametersBindTextsWithQuotesAndRepeatedNames) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (:C, :N)"),
               {{"C", {1, FieldType::Integer}}, {"N", {QStringLiteral("D'Ávila"), FieldType::String}}});
  // The doubled quote is SQL for a single one, so the stored name is x' OR 1=1. Bound as a
  // parameter below, that text must match this row by value and not act as a condition, which
  // would return both rows.
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (2, 'x'' OR 1=1')"));
  Query q;
  q.SQL << QStringLiteral("SELECT COD FROM TESTE")
        << QStringLiteral("WHERE NOME = :NOME OR (:COD = 0 OR COD = :COD)")
        << QStringLiteral("  AND NOME <> ':NAO_E_PARAMETRO'");
  // :COD stands twice in the text but counts once, and the name inside quotes does not count,
  // which leaves NOME and COD.
  ASSERT_EQ(q.Params().Count(), 2);
  q.ParamByName("NOME").SetAsString(QStringLiteral("x' OR 1=1"));
  // With -1 neither test on COD holds for a row, so NOME alone decides the result.
  q.ParamByName("COD").SetAsInteger(-1);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("COD").AsInteger(), 2);
  q.Close();
  q.ParamByName("NOME").SetAsString(QStringLiteral("D'Ávila"));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("COD").AsInteger(), 1);
}

// A selection of hundreds of notes binds one parameter per note: long
// lists are found by name in any case, on the dataset and on the
// connection, and follow a change of the text.
TEST_P(DbQuery, LongParameterListsBindByNameInAnyCase) {
  for (int cod = 1; cod <= 40; ++cod)
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (:C, 'x')"), {{"C", {cod, FieldType::Integer}}});
  QStringList marcas;
  QList<QPair<QString, BoundValue>> binds;
  for (int i = 0; i < 30; ++i) {
    marcas << QStringLiteral(":Nota%1").arg(i);
    binds.append({QStringLiteral("nota%1").arg(i), {i + 5, FieldType::Integer}});
  }
  // The names are written as Nota0 to Nota29 and carry the values 5 to 34. :nota0 comes back at
  // the end in another case and must count as the same parameter, so 30 notes and MAIS make 31.
  const QString texto = QStringLiteral("SELECT COUNT(*) AS N, SUM(COD) AS S FROM TESTE WHERE COD IN (") +
                        marcas.join(QStringLiteral(", ")) + QStringLiteral(") AND COD <> :MAIS AND COD >= :nota0");

  Query q;
  q.SQL << texto;
  ASSERT_EQ(q.Params().Count(), 31);
  for (int i = 0; i < 30; ++i) q.ParamByName(QStringLiteral("NOTA%1").arg(i)).SetAsInteger(i + 5);
  q.ParamByName(QStringLiteral("mais")).SetAsInteger(6);
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 29);  // 5 to 34 but 6
  // The numbers 5 to 34 add up to 30 * 39 / 2 = 585, and MAIS takes out 6, which leaves 579 over
  // 29 rows.
  EXPECT_EQ(q.FieldByName("S").AsInteger(), 585 - 6);
  q.Close();
  // The names end at NOTA29. Asking for an unknown one throws and does not add it to the list.
  EXPECT_THROW(q.ParamByName(QStringLiteral("NOTA30")), EDatabaseError);
  // Changing the text rebuilds the parameter list, so the old names are gone before the query is
  // even opened. With 40 rows, COD above 38 leaves 39 and 40.
  q.SQL.clear();
  q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM TESTE WHERE COD > :OUTRO");
  EXPECT_THROW(q.ParamByName(QStringLiteral("NOTA1")), EDatabaseError);
  q.ParamByName(QStringLiteral("outro")).SetAsInteger(38);
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 2);

  binds.append({QStringLiteral("Mais"), {6, FieldType::Integer}});
  // If this second value were taken, the sum would be 585 - 7 = 578.
  binds.append({QStringLiteral("MAIS"), {7, FieldType::Integer}});  // the first value of a name binds it
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT SUM(COD) FROM TESTE WHERE COD IN (") + marcas.join(QStringLiteral(", ")) +
                             QStringLiteral(") AND COD <> :MAIS AND COD >= :nota0"),
                             binds)
                .toInt(),
            585 - 6);
  // Takes off both entries for MAIS. With just one removed the name would still have a value and
  // the statement would run.
  binds.removeLast();
  binds.removeLast();
  EXPECT_THROW(Db().SelectValue(texto, binds), EDatabaseError);  // :MAIS has no value
}

TEST_P(DbQuery, RollbackLeavesNothingAndCommitKeeps) {
  db::TransactionTicket tx;
  // The ticket returned here is what Commit and Rollback ask for. The posts of q go through the
  // same connection, so they belong to this transaction.
  tx = Db().StartTransaction();
  EXPECT_TRUE(Db().InTransaction());
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  q.Open();
  for (int i = 1; i <= 3; ++i) {
    q.Append();
    q.FieldByName("COD").SetAsInteger(i);
    q.Post();
  }
  // The three rows had been posted one by one, yet they vanish together, so a post inside a
  // transaction does not commit by itself.
  Db().Rollback(tx);
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Count(), 0);
  tx = Db().StartTransaction();
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD) VALUES (9)"));
  Db().Commit(tx);
  EXPECT_EQ(Count(), 1);
}

TEST_P(DbQuery, KeyViolationAndVanishedRowAreTyped) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (1, 'A')"));
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE");
  q.RequestLive = true;
  q.Open();
  q.Append();
  q.FieldByName("COD").SetAsInteger(1);
  EXPECT_THROW(q.Post(), EKeyViolation);
  // The failed post leaves the new record pending. It is given up here, before the cursor goes
  // back to the row read at open.
  q.Cancel();
  q.First();
  // Removes the row behind the back of q, which still holds it in memory. The UPDATE then reaches
  // no row, and that must be reported as ERecordNotFound and not pass as a success.
  Db().ExecSQL(QStringLiteral("DELETE FROM TESTE"));
  q.Edit();
  q.FieldByName("NOME").SetAsString(QStringLiteral("B"));
  EXPECT_THROW(q.Post(), ERecordNotFound);
}

TEST_P(DbQuery, LiveDeleteRemovesRow) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (1, 'A')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (2, 'B')"));
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE ORDER BY COD");
  q.RequestLive = true;
  q.Open();
  // Finds B from a small b and puts the cursor on it. Delete acts on the current row, so COD 1 has
  // to survive.
  ASSERT_TRUE(q.Locate(QStringLiteral("NOME"), {QStringLiteral("b")}, loCaseInsensitive));
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Count(QStringLiteral("COD = 2")), 0);
}

TEST_P(DbQuery, UpdateObjectRunsItsStatements) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (1, 'A')"));
  // :COD and :NOME take the current values of the row, and :OLD_COD the value from before the
  // edit. That lets the key itself change: the first edit runs SET COD = 10 WHERE COD = 1. The
  // object is declared before the query that points to it and so outlives it.
  UpdateSQL upd;
  upd.InsertSQL << QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (:COD, :NOME)");
  upd.ModifySQL << QStringLiteral("UPDATE TESTE SET COD = :COD, NOME = :NOME WHERE COD = :OLD_COD");
  upd.DeleteSQL << QStringLiteral("DELETE FROM TESTE WHERE COD = :OLD_COD");
  Query q;
  // RequestLive stays off, so it is the update object that makes this query editable. EXTRA is no
  // column of the table, and the three statements leave it out.
  q.SQL << QStringLiteral("SELECT T.COD, T.NOME, 1 AS EXTRA FROM TESTE T ORDER BY T.COD");
  q.UpdateObject = &upd;
  q.Open();
  q.Edit();
  q.FieldByName("COD").SetAsInteger(10);
  q.FieldByName("NOME").SetAsString(QStringLiteral("Z"));
  q.Post();
  EXPECT_EQ(Count(QStringLiteral("COD = 10 AND NOME = 'Z'")), 1);
  q.Append();
  q.FieldByName("COD").SetAsInteger(11);
  q.Post();
  EXPECT_EQ(Count(), 2);
  // Goes back to the edited row, whose key is now 10. The DELETE must use that posted value for
  // :OLD_COD and not the 1 that was first read.
  q.First();
  q.Delete();
  EXPECT_EQ(Count(QStringLiteral("COD = 10")), 0);
  // Row 11 is still held by q but no longer stored, so the UPDATE below changes nothing and has to
  // throw.
  Db().ExecSQL(QStringLiteral("DELETE FROM TESTE"));
  q.Edit();
  q.FieldByName("NOME").SetAsString(QStringLiteral("Q"));
  EXPECT_THROW(q.Post(), ERecordNotFound);
}

TEST_P(DbQuery, ReadOnlyQueryRefusesEditing) {
  Query q;
  q.SQL << QStringLiteral("SELECT T.COD FROM TESTE T, TSIEMP E WHERE 1 <> 1");
  // Asking for a live query over two tables is no error at Open. The refusal comes at the first
  // attempt to edit.
  q.RequestLive = true;
  q.Open();
  EXPECT_THROW(q.Append(), EDatabaseError);
}

TEST_P(DbQuery, CatalogueDescribesColumnsKeyAndDefaults) {
  Catalogue& cat = Db().Catalog();
  EXPECT_TRUE(cat.TableExists(QStringLiteral("teste")));
  EXPECT_FALSE(cat.TableExists(QStringLiteral("NAOEXISTE")));
  const auto& cols = cat.Columns(QStringLiteral("TESTE"));
  // Stops the test here if the count differs, because the loop below indexes six columns.
  ASSERT_EQ(cols.size(), 6u);
  struct Want {
    const char* name;
    TypeClass cls;
    int size, precision, scale;
    bool nullable;
    const char* def;
  };
  // What to expect on both engines. Text has its length in size; the other classes leave size at 0
  // and use precision and scale. The default is kept as SQL text, so 'S' still has its quotes.
  const Want want[] = {
      {"COD", TypeClass::Integer, 0, 10, 0, false, ""},
      {"NOME", TypeClass::Text, 10, 0, 0, true, ""},
      {"VALOR", TypeClass::Decimal, 0, 12, 2, true, "0"},
      {"DTCAD", TypeClass::Date, 0, 10, 0, true, ""},
      {"DHALT", TypeClass::DateTime, 0, 23, 0, true, ""},
      {"ATIVO", TypeClass::Text, 1, 0, 0, false, "'S'"},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(cols[i].name, QString::fromLatin1(want[i].name));
    // Positions count from 1 while the list counts from 0.
    EXPECT_EQ(cols[i].position, i + 1);
    EXPECT_EQ(cols[i].typeClass, want[i].cls);
    EXPECT_EQ(cols[i].size, want[i].size);
    EXPECT_EQ(cols[i].precision, want[i].precision);
    EXPECT_EQ(cols[i].scale, want[i].scale);
    EXPECT_EQ(cols[i].nullable, want[i].nullable);
    EXPECT_EQ(cols[i].defaultText, QString::fromLatin1(want[i].def));
  }
  EXPECT_EQ(cat.PrimaryKey(QStringLiteral("TESTE")), QStringList{"COD"});
  EXPECT_EQ(cat.PrimaryKey(QStringLiteral("TSILAC")), (QStringList{"DHACESSO", "HOSTNAME", "SID"}));
  // A name that reaches CheckedTable must be that of a table. Text with a second statement behind
  // the name is refused, not passed on.
  EXPECT_THROW(cat.CheckedTable(QStringLiteral("TESTE; DROP TABLE TESTE")), EDatabaseError);
}

TEST_P(DbQuery, ServerTimeAndSequences) {
  Query q;
  q.SQL << Db().GetDialect().ServerDateTimeSql();
  q.Open();
  const TDateTime t = q.FieldByName("DATAHORA").AsDateTime();
  // TDateTime counts in days, so 5.0 / 86400 is a tolerance of five seconds.
  EXPECT_NEAR(t, os::Now(), 5.0 / 86400);
  // PostgreSQL needs the sequence created first, while on SQLite the dialect can be asked for a
  // name that was not set up. The lambda lets a stay const although that step depends on the
  // engine.
  const qint64 a = [&] {
    if (Pg()) Db().ExecSQL(QStringLiteral("CREATE SEQUENCE SEQ_TESTE"));
    return Db().GetDialect().NextSequenceValue(Db(), QStringLiteral("SEQ_TESTE"));
  }();
  EXPECT_EQ(Db().GetDialect().NextSequenceValue(Db(), QStringLiteral("SEQ_TESTE")), a + 1);
}

TEST_P(DbQuery, PreparedQueryReopensWithNewParameters) {
  for (int i = 1; i <= 5; ++i)
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, VALOR) VALUES (:C, :V)"),
                 {{"C", {i, FieldType::Integer}}, {"V", {i * 1.5, FieldType::Float}}});
  Query q;
  q.SQL << QStringLiteral("SELECT SUM(VALOR) AS TOTAL FROM TESTE WHERE COD <= :COD");
  // Prepared once and then opened five times. The query is closed before its parameter changes,
  // and the next Open must use the new value and not the earlier result.
  q.Prepare();
  for (int i = 1; i <= 5; ++i) {
    q.Close();
    q.ParamByName("COD").SetAsInteger(i);
    q.Open();
    // The rows hold 1.5, 3.0, 4.5 and so on, so the total up to i is 1.5 * i * (i + 1) / 2. For i
    // = 3 that is 9.
    EXPECT_DOUBLE_EQ(q.FieldByName("TOTAL").AsFloat(), 1.5 * i * (i + 1) / 2);
  }
}

// Stored days and times come back as written, in every form the column may
// hold them; on SQLite a text that names no valid day reads as null.
TEST_P(DbQuery, StoredDatesAndTimesReadBackInEveryForm) {
  struct Caso {
    int cod;
    const char* dia;
    const char* hora;
    QDateTime dtcad, dhalt;
  };
  const QDate d(2026, 12, 16);
  // The expected values are in UTC. QDateTime compares moments in time, so local times would make
  // the result depend on the time zone of the machine.
  std::vector<Caso> casos = {
      {1, "2026-12-16", "2026-12-16 10:11:12", QDateTime(d, QTime(0, 0), Qt::UTC),
       QDateTime(d, QTime(10, 11, 12), Qt::UTC)},
      {2, "2026-12-16", "2026-12-16 10:11:12.345", QDateTime(d, QTime(0, 0), Qt::UTC),
       QDateTime(d, QTime(10, 11, 12, 345), Qt::UTC)},
      {3, "2026-12-16", "2026-12-16 00:00:00", QDateTime(d, QTime(0, 0), Qt::UTC), QDateTime(d, QTime(0, 0), Qt::UTC)},
  };
  // SQLite stores whatever text it is given in a date column, so these forms can occur there: a T
  // between day and time, a leading blank, and a time without seconds.
  if (!Pg()) {
    casos.push_back({4, "2026-12-16", "2026-12-16T10:11:12.345", QDateTime(d, QTime(0, 0), Qt::UTC),
                     QDateTime(d, QTime(10, 11, 12, 345), Qt::UTC)});
    casos.push_back({5, " 2026-12-16", "2026-12-16 10:11", QDateTime(d, QTime(0, 0), Qt::UTC),
                     QDateTime(d, QTime(10, 11), Qt::UTC)});
    // February 30 does not exist, so the first column reads as null. In the second one the day is
    // good and just the hour is not, so the day is kept with the time at midnight.
    casos.push_back({6, "2026-02-30", "2026-12-16 25:00:00", QDateTime(), QDateTime(d, QTime(0, 0), Qt::UTC)});
  }
  // The texts go into the statement as literals. Binding them as dates would turn them into one
  // form before they were stored.
  for (const Caso& c : casos)
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, DTCAD, DHALT) VALUES (%1, '%2', '%3')")
                     .arg(c.cod)
                     .arg(QLatin1String(c.dia), QLatin1String(c.hora)));
  Query q;
  q.SQL << QStringLiteral("SELECT * FROM TESTE ORDER BY COD");
  q.RequestLive = true;
  q.Open();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cod);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("DTCAD").Value().toDateTime(), c.dtcad);
    EXPECT_EQ(q.FieldByName("DHALT").Value().toDateTime(), c.dhalt);
    q.Next();
  }
}

TEST_P(DbQuery, StoredRoutineRunsInCallersTransaction) {
  db::TransactionTicket tx;
  // The routine gets the connection of the caller and reads its input by position and its output
  // by name. It is registered in capitals and called in small letters below, so case does not
  // matter.
  RegisterRoutine(QStringLiteral("STP_TESTE_INCLUI"), [](Connection& c, Params& p) {
    c.ExecSQL(QStringLiteral("INSERT INTO TESTE (COD) VALUES (:C)"), {{"C", {p[0].Value, FieldType::Integer}}});
    p.ParamByName("P_SAIDA").SetAsString(QStringLiteral("ok"));
  });
  StoredProc sp;
  sp.StoredProcName = QStringLiteral("stp_teste_inclui");
  sp.Params.CreateParam(QStringLiteral("P_COD"), FieldType::Integer).SetAsInteger(5);
  sp.Params.CreateParam(QStringLiteral("P_SAIDA"), FieldType::String, ParamDirection::Output);
  tx = Db().StartTransaction();
  sp.ExecProc();
  EXPECT_EQ(sp.ParamByName("P_SAIDA").AsString(), QStringLiteral("ok"));
  // The inserted row disappears with the rollback, so the routine ran inside the transaction of
  // the caller and did not commit on its own.
  Db().Rollback(tx);
  EXPECT_EQ(Count(), 0);
  // An unknown name is accepted here and fails when the procedure is run.
  sp.StoredProcName = QStringLiteral("STP_NAO_EXISTE");
  EXPECT_THROW(sp.ExecProc(), EDatabaseError);
}

DV_DB_TEST_SUITE(DbQuery);

// ---- cached updates, and lookup fields on a live query ------------------------

class DbCachedUpdates : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral("CREATE TABLE TESTECACHE (COD INTEGER NOT NULL, NOME VARCHAR(10), PRIMARY KEY (COD))"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES (1, 'A')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES (2, 'B')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES (3, 'C')"));
    Db().Catalog().Invalidate();
    // These statements serve the update object road of Consulta. The live query road makes do
    // without them.
    upd.InsertSQL << QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES (:COD, :NOME)");
    upd.ModifySQL << QStringLiteral("UPDATE TESTECACHE SET COD = :COD, NOME = :NOME WHERE COD = :OLD_COD");
    upd.DeleteSQL << QStringLiteral("DELETE FROM TESTECACHE WHERE COD = :OLD_COD");
  }
  // The table as "COD:NOME" lines, in key order.
  QString Tabela() {
    // Reads through the same connection as the tests, so it also shows changes made in a
    // transaction that is still open.
    Query r(nullptr, &Db());
    r.SQL << QStringLiteral("SELECT COD, NOME FROM TESTECACHE ORDER BY COD");
    r.Open();
    QStringList out;
    for (; !r.Eof(); r.Next()) out << r.FieldByName("COD").AsString() + ":" + r.FieldByName("NOME").AsString();
    return out.join(' ');
  }
  // Reads the rows held by the query by index and leaves the cursor alone. Set against Tabela, it
  // shows what is cached and not yet written. COD and NOME must be the first two columns.
  static QString Linhas(Query& q) {
    QStringList out;
    for (int r = 0; r < q.ModelRowCount(); ++r) out << q.TextAt(r, 0, false) + ":" + q.TextAt(r, 1, false);
    return out.join(' ');
  }
  // A query over the table through one of the two roads.
  std::unique_ptr<Query> Consulta(bool viaObjeto) {
    auto q = std::make_unique<Query>(nullptr, &Db());
    q->setObjectName(QStringLiteral("queCache"));
    // Both roads must behave alike under cached updates: either the object supplies the
    // statements, or the live query works them out for itself.
    if (viaObjeto) {
      q->SQL << QStringLiteral("SELECT T.COD, T.NOME FROM TESTECACHE T ORDER BY T.COD");
      q->UpdateObject = &upd;
    } else {
      q->SQL << QStringLiteral("SELECT COD, NOME FROM TESTECACHE ORDER BY COD");
      q->RequestLive = true;
    }
    q->Open();
    return q;
  }
  // Alter 1, delete 2, insert 4 and then alter it: the cache must replay
  // the insert before the change of the same row.
  static void Altera(Query& q) {
    // Expects the rows 1:A 2:B 3:C and leaves 1:X 3:C 4:E. Next moves from 1 to 2 so that the
    // delete hits 2. The last edit changes a row that exists just in the cache, so an UPDATE sent
    // before its INSERT would find nothing.
    q.First();
    q.Edit();
    q.FieldByName("NOME").SetAsString("X");
    q.Post();
    q.Next();
    q.Delete();
    q.Append();
    q.FieldByName("COD").SetAsInteger(4);
    q.FieldByName("NOME").SetAsString("D");
    q.Post();
    q.Edit();
    q.FieldByName("NOME").SetAsString("E");
    q.Post();
  }
  UpdateSQL upd;
};

TEST_P(DbCachedUpdates, ApplyInTransactionRollbackCancelAndCommit) {
  db::TransactionTicket tx;
  for (bool viaObjeto : {false, true}) {
    SCOPED_TRACE(viaObjeto ? "update object" : "live query");
    auto q = Consulta(viaObjeto);
    q->SetCachedUpdates(true);
    EXPECT_TRUE(q->CachedUpdates());
    EXPECT_FALSE(q->UpdatesPending());
    Altera(*q);
    // Only the rows changed; the database did not.
    EXPECT_EQ(Linhas(*q), QStringLiteral("1:X 3:C 4:E"));
    EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C"));
    EXPECT_TRUE(q->UpdatesPending());
    // Leaving cached mode or reading again would lose the pending changes, so both are refused and
    // the mode stays on.
    EXPECT_THROW(q->SetCachedUpdates(false), EDatabaseError);
    EXPECT_THROW(q->Refresh(), EDatabaseError);
    EXPECT_TRUE(q->CachedUpdates());

    // Applied inside the caller's transaction, then rolled back.
    tx = Db().StartTransaction();
    // Applying writes to the table but neither commits nor empties the cache. After the rollback
    // the changes are still pending, and CancelUpdates is what drops them.
    q->ApplyUpdates();
    EXPECT_TRUE(Db().InTransaction());
    EXPECT_EQ(Tabela(), QStringLiteral("1:X 3:C 4:E"));
    Db().Rollback(tx);
    EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C"));

    // Cancel puts back the rows as read.
    q->CancelUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(Linhas(*q), QStringLiteral("1:A 2:B 3:C"));
    EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C"));

    // Applied, committed and forgotten.
    Altera(*q);
    tx = Db().StartTransaction();
    q->ApplyUpdates();
    Db().Commit(tx);
    // Called after the database commit, so the changes are forgotten once they are stored for
    // good. This makes the rows as they now stand the new starting point, and cached mode can be
    // left.
    q->CommitUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(Tabela(), QStringLiteral("1:X 3:C 4:E"));
    EXPECT_EQ(Linhas(*q), QStringLiteral("1:X 3:C 4:E"));
    q->SetCachedUpdates(false);
    // Direct posting again.
    q->Last();
    q->Delete();
    EXPECT_EQ(Tabela(), QStringLiteral("1:X 3:C"));
    // Back to the starting table for the other road.
    Db().ExecSQL(QStringLiteral("DELETE FROM TESTECACHE"));
    // Both roads share one table within the test, so the second pass needs the three starting rows
    // again.
    for (const char* v : {"(1, 'A')", "(2, 'B')", "(3, 'C')"})
      Db().ExecSQL(QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES ") + v);
  }
}

TEST_P(DbCachedUpdates, FailedApplyKeepsTheWholeCache) {
  db::TransactionTicket tx;
  for (bool viaObjeto : {false, true}) {
    SCOPED_TRACE(viaObjeto ? "update object" : "live query");
    auto q = Consulta(viaObjeto);
    q->SetCachedUpdates(true);
    // The change to row 3 is cached ahead of the insert of key 5. The apply therefore writes one
    // change before it fails on the other.
    q->Last();
    q->Edit();
    q->FieldByName("NOME").SetAsString("Z");
    q->Post();
    // Key 5 is taken by another user before the apply.
    q->Append();
    q->FieldByName("COD").SetAsInteger(5);
    q->FieldByName("NOME").SetAsString("N");
    q->Post();
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTECACHE (COD, NOME) VALUES (5, 'OUTRO')"));

    tx = Db().StartTransaction();
    EXPECT_THROW(q->ApplyUpdates(), EKeyViolation);
    // Takes back the change to row 3 that had already been written, so the table shows 3:C while
    // the query still shows 3:Z. PostgreSQL also refuses further statements in a failed
    // transaction until it is rolled back.
    Db().Rollback(tx);
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(Linhas(*q), QStringLiteral("1:A 2:B 3:Z 5:N"));
    EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C 5:OUTRO"));

    // Once the key is free, the apply writes every change again, the one
    // that had gone through before the failure included.
    Db().ExecSQL(QStringLiteral("DELETE FROM TESTECACHE WHERE COD = 5"));
    tx = Db().StartTransaction();
    // The cache has to send 3:Z again, because the rollback undid it. If it had been ticked off at
    // the first attempt, the table would stay at 3:C.
    q->ApplyUpdates();
    Db().Commit(tx);
    q->CommitUpdates();
    EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:Z 5:N"));

    // Closing forgets changes not applied.
    q->Edit();
    q->FieldByName("NOME").SetAsString("Q");
    q->Post();
    // The pending Q is dropped without an error, unlike at Refresh. Opening again reads N from the
    // table.
    q->Close();
    EXPECT_FALSE(q->UpdatesPending());
    q->Open();
    EXPECT_EQ(Linhas(*q), QStringLiteral("1:A 2:B 3:Z 5:N"));
    q->SetCachedUpdates(false);
    // Puts the table back to its three starting rows for the second pass.
    Db().ExecSQL(QStringLiteral("UPDATE TESTECACHE SET NOME = 'C' WHERE COD = 3"));
    Db().ExecSQL(QStringLiteral("DELETE FROM TESTECACHE WHERE COD = 5"));
  }
}

TEST_P(DbCachedUpdates, LookupFieldWritesOnlyItsKey) {
  // The list is an in-memory table while the query is on a database, so a lookup may join two
  // kinds of dataset. It is declared before q, whose lookup field points to it.
  MemoryTable nomes;
  nomes.FieldDefs = {{QStringLiteral("CODIGO"), FieldType::Integer, 0, false},
                     {QStringLiteral("DESCR"), FieldType::String, 20, false}};
  nomes.Open();
  for (auto [c, d] : {std::pair{7, "Sete"}, std::pair{8, "Oito"}}) {
    nomes.Append();
    nomes.FieldByName("CODIGO").SetAsInteger(c);
    nomes.FieldByName("DESCR").SetAsString(d);
    nomes.Post();
  }
  Query q(nullptr, &Db());
  q.SQL << QStringLiteral("SELECT * FROM TESTECACHE WHERE 1 <> 1");
  q.RequestLive = true;
  q.AddField(QStringLiteral("COD"), FieldType::Integer);
  q.AddField(QStringLiteral("NOME"), FieldType::String, 10);
  q.AddLookupField(QStringLiteral("DESCRCOD"), FieldType::String, 20, QStringLiteral("COD"), &nomes,
                   QStringLiteral("CODIGO"), QStringLiteral("DESCR"));
  q.Open();
  q.Append();
  // Assigning Oito looks up its code and writes 8 to COD, the real column.
  q.FieldByName("DESCRCOD").SetAsString("Oito");
  EXPECT_EQ(q.FieldByName("COD").AsInteger(), 8);
  q.FieldByName("NOME").SetAsString("Com chave");
  // DESCRCOD is no column of TESTECACHE, so the INSERT must leave it out or the database would
  // refuse the statement.
  q.Post();
  EXPECT_EQ(q.FieldByName("DESCRCOD").AsString(), QStringLiteral("Oito"));
  EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C 8:Com chave"));
  q.Edit();
  // This changes the primary key from 8 to 7 by way of the lookup. The UPDATE has to find the row
  // by its old key, 8.
  q.FieldByName("DESCRCOD").SetAsString("Sete");
  q.Post();
  EXPECT_EQ(Tabela(), QStringLiteral("1:A 2:B 3:C 7:Com chave"));
}

DV_DB_TEST_SUITE(DbCachedUpdates);


TEST(DbParse, ParametersOutsideTextAndComments) {
  // Colons that must not count stand in a quoted text, a quoted identifier, the :: cast and both
  // kinds of comment. The line comment ends at the line break, so the FROM part is read again.
  const auto p = ParseParameters(QStringLiteral(
      "SELECT ':X', \"A:B\", CAST(A AS INT)::TEXT -- :C\n/* :D */ FROM T WHERE A=:P1 AND B = :p2 AND C=:P1"));
  // One name is listed for each placeholder, in order, with repeats and case kept, because each
  // becomes a ? that is bound by position. Merging repeated names is left to the parameter list of
  // the query.
  EXPECT_EQ(p.names, (QStringList{"P1", "p2", "P1"}));
  EXPECT_TRUE(p.text.contains(QStringLiteral("A=? AND B = ? AND C=?")));
  EXPECT_TRUE(p.text.contains(QStringLiteral("::TEXT")));
}

}  // namespace

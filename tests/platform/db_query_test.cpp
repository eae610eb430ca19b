// The data layer on both engines: live queries, update objects, parameters,
// transactions and the catalogue.
#include <gtest/gtest.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/UpdateSQL.h"
#include "platform/db/Dialect.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbQuery : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral(
        "CREATE TABLE TESTE (COD INTEGER NOT NULL, NOME VARCHAR(10), VALOR DECIMAL(12,2) DEFAULT 0, "
        "DTCAD DATE, DHALT TIMESTAMP, ATIVO CHAR(1) DEFAULT 'S' NOT NULL, PRIMARY KEY (COD))"));
    Db().Catalog().Invalidate();
  }
  int Count(const QString& where = QStringLiteral("1 = 1")) {
    return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TESTE WHERE ") + where).toInt();
  }
};

TEST_P(DbQuery, LiveQueryInsertsAndUpdatesWithEventsInOrder) {
  Query q;
  q.setObjectName(QStringLiteral("queTeste"));
  q.SQL << QStringLiteral("SELECT * FROM TESTE WHERE 1 <> 1");
  q.RequestLive = true;
  QStringList log;
  q.BeforeInsert = [&](DataSet&) { log << "BeforeInsert"; };
  q.OnNewRecord = [&](DataSet& ds) {
    log << "OnNewRecord";
    ds.FieldByName("ATIVO").SetAsString("N");
  };
  q.AfterInsert = [&](DataSet&) { log << "AfterInsert"; };
  q.BeforeEdit = [&](DataSet&) { log << "BeforeEdit"; };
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
  q.Edit();
  q.FieldByName("NOME").SetAsString(QStringLiteral("Maria"));
  q.Post();
  EXPECT_EQ(log, (QStringList{"BeforeEdit", "BeforePost:1", "AfterPost:1"}));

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
  q.FieldByName("NOME").SetAsString(QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(q.FieldByName("NOME").AsString(), QStringLiteral("ABCDEFGHIJ"));
  q.Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOME FROM TESTE")).toString(), QStringLiteral("ABCDEFGHIJ"));
}

TEST_P(DbQuery, ParametersBindTextsWithQuotesAndRepeatedNames) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (:C, :N)"),
               {{"C", {1, FieldType::Integer}}, {"N", {QStringLiteral("D'Ávila"), FieldType::String}}});
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (2, 'x'' OR 1=1')"));
  Query q;
  q.SQL << QStringLiteral("SELECT COD FROM TESTE")
        << QStringLiteral("WHERE NOME = :NOME OR (:COD = 0 OR COD = :COD)")
        << QStringLiteral("  AND NOME <> ':NAO_E_PARAMETRO'");
  ASSERT_EQ(q.Params().Count(), 2);
  q.ParamByName("NOME").SetAsString(QStringLiteral("x' OR 1=1"));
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

TEST_P(DbQuery, RollbackLeavesNothingAndCommitKeeps) {
  Db().StartTransaction();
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
  Db().Rollback();
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Count(), 0);
  Db().StartTransaction();
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD) VALUES (9)"));
  Db().Commit();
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
  q.Cancel();
  q.First();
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
  ASSERT_TRUE(q.Locate(QStringLiteral("NOME"), {QStringLiteral("b")}, loCaseInsensitive));
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Count(QStringLiteral("COD = 2")), 0);
}

TEST_P(DbQuery, UpdateObjectRunsItsStatements) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (1, 'A')"));
  UpdateSQL upd;
  upd.InsertSQL << QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (:COD, :NOME)");
  upd.ModifySQL << QStringLiteral("UPDATE TESTE SET COD = :COD, NOME = :NOME WHERE COD = :OLD_COD");
  upd.DeleteSQL << QStringLiteral("DELETE FROM TESTE WHERE COD = :OLD_COD");
  Query q;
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
  q.First();
  q.Delete();
  EXPECT_EQ(Count(QStringLiteral("COD = 10")), 0);
  Db().ExecSQL(QStringLiteral("DELETE FROM TESTE"));
  q.Edit();
  q.FieldByName("NOME").SetAsString(QStringLiteral("Q"));
  EXPECT_THROW(q.Post(), ERecordNotFound);
}

TEST_P(DbQuery, ReadOnlyQueryRefusesEditing) {
  Query q;
  q.SQL << QStringLiteral("SELECT T.COD FROM TESTE T, TSIEMP E WHERE 1 <> 1");
  q.RequestLive = true;
  q.Open();
  EXPECT_THROW(q.Append(), EDatabaseError);
}

TEST_P(DbQuery, CatalogueDescribesColumnsKeyAndDefaults) {
  Catalogue& cat = Db().Catalog();
  EXPECT_TRUE(cat.TableExists(QStringLiteral("teste")));
  EXPECT_FALSE(cat.TableExists(QStringLiteral("NAOEXISTE")));
  const auto& cols = cat.Columns(QStringLiteral("TESTE"));
  ASSERT_EQ(cols.size(), 6u);
  struct Want {
    const char* name;
    TypeClass cls;
    int size, precision, scale;
    bool nullable;
    const char* def;
  };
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
  EXPECT_THROW(cat.CheckedTable(QStringLiteral("TESTE; DROP TABLE TESTE")), EDatabaseError);
}

TEST_P(DbQuery, ServerTimeAndSequences) {
  Query q;
  q.SQL << Db().GetDialect().ServerDateTimeSql();
  q.Open();
  const TDateTime t = q.FieldByName("DATAHORA").AsDateTime();
  EXPECT_NEAR(t, os::Now(), 5.0 / 86400);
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
  q.Prepare();
  for (int i = 1; i <= 5; ++i) {
    q.Close();
    q.ParamByName("COD").SetAsInteger(i);
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName("TOTAL").AsFloat(), 1.5 * i * (i + 1) / 2);
  }
}

TEST_P(DbQuery, StoredRoutineRunsInCallersTransaction) {
  RegisterRoutine(QStringLiteral("STP_TESTE_INCLUI"), [](Connection& c, Params& p) {
    c.ExecSQL(QStringLiteral("INSERT INTO TESTE (COD) VALUES (:C)"), {{"C", {p[0].Value, FieldType::Integer}}});
    p.ParamByName("P_SAIDA").SetAsString(QStringLiteral("ok"));
  });
  StoredProc sp;
  sp.StoredProcName = QStringLiteral("stp_teste_inclui");
  sp.Params.CreateParam(QStringLiteral("P_COD"), FieldType::Integer).SetAsInteger(5);
  sp.Params.CreateParam(QStringLiteral("P_SAIDA"), FieldType::String, ParamDirection::Output);
  Db().StartTransaction();
  sp.ExecProc();
  EXPECT_EQ(sp.ParamByName("P_SAIDA").AsString(), QStringLiteral("ok"));
  Db().Rollback();
  EXPECT_EQ(Count(), 0);
  sp.StoredProcName = QStringLiteral("STP_NAO_EXISTE");
  EXPECT_THROW(sp.ExecProc(), EDatabaseError);
}

DV_DB_TEST_SUITE(DbQuery);

TEST(DbParse, ParametersOutsideTextAndComments) {
  const auto p = ParseParameters(QStringLiteral(
      "SELECT ':X', \"A:B\", CAST(A AS INT)::TEXT -- :C\n/* :D */ FROM T WHERE A=:P1 AND B = :p2 AND C=:P1"));
  EXPECT_EQ(p.names, (QStringList{"P1", "p2", "P1"}));
  EXPECT_TRUE(p.text.contains(QStringLiteral("A=? AND B = ? AND C=?")));
  EXPECT_TRUE(p.text.contains(QStringLiteral("::TEXT")));
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "schema/Schema.h"
#include "tests/support/TestDb.h"

using namespace db;

TEST(Schema, SplitsStatementsAndDropsComments) {
  const QStringList s = schema::SplitStatements(QStringLiteral(
      "-- a comment; with a semicolon\nCREATE TABLE A (X INTEGER);\r\n\nINSERT INTO A (X)\nVALUES (1);\nINSERT INTO A (X) VALUES (2)"));
  ASSERT_EQ(s.size(), 3);
  EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE A (X INTEGER)"));
  EXPECT_EQ(s[1], QStringLiteral("INSERT INTO A (X)\nVALUES (1)"));
}

TEST(Schema, EachEngineSpellsTheSchemaFilesItsWay) {
  const auto pg = Dialect::For(Engine::PostgreSQL);
  const auto lite = Dialect::For(Engine::SQLite);
  EXPECT_EQ(pg->SchemaStatement(QStringLiteral("IMAGEM BLOB, BLOBS INTEGER")), QStringLiteral("IMAGEM BYTEA, BLOBS INTEGER"));
  EXPECT_EQ(lite->SchemaStatement(QStringLiteral("IMAGEM BLOB, BLOBS INTEGER")), QStringLiteral("IMAGEM BLOB, BLOBS INTEGER"));
  const struct {
    const char* file;
    bool onSqlite, onPg;
  } files[] = {{"010_tsi.sql", true, true}, {"031_sessao.pg.sql", false, true}, {"095_x.sqlite.sql", true, false}};
  for (const auto& f : files) {
    EXPECT_EQ(lite->AppliesSchemaFile(QString::fromLatin1(f.file)), f.onSqlite) << f.file;
    EXPECT_EQ(pg->AppliesSchemaFile(QString::fromLatin1(f.file)), f.onPg) << f.file;
  }
}

class SchemaDb : public dvtest::DbTest {};

TEST_P(SchemaDb, FreshDatabaseHasTheModelAndItsFirstRows) {
  Catalogue& cat = Db().Catalog();
  for (const char* t : {"TSIUSU", "TSIGRU", "TSIPAR", "TSDPAR", "TSICONF", "TGFNUM", "TSDNUM", "TSILAC", "TSILOG",
                        "TSIPER", "TSIEMP", "TSIUFS", "TSICID", "TSIBAI", "TSIEND", "TSIFER", "TGFPAR", "TGFPRO",
                        "TGFFIN"})
    EXPECT_TRUE(cat.TableExists(QString::fromLatin1(t))) << t;
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUFS")).toInt(), 27);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = 1")).toInt(), 1);
  // No user, so no password, comes with a new database.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")).toInt(), 0);
  // Running again applies nothing twice.
  EXPECT_EQ(schema::UpdateDataModel(Db()), 0);
}

// Each test's database is a copy of the model of its own: what one writes no
// other sees, a second connection reaches the same copy, and a database
// asked for without the model has no table at all.
TEST_P(SchemaDb, EachTestDatabaseIsItsOwnCopy) {
  Db().ExecSQL(QStringLiteral("DELETE FROM TSIUFS"));
  dvtest::FreshDatabase other(GetParam());
  EXPECT_EQ(other.Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUFS")).toInt(), 27);
  other.Db().ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (77, 'OUTRO')"));
  auto second = other.SecondConnection();
  EXPECT_EQ(second->SelectValue(QStringLiteral("SELECT NOMEGRUPO FROM TSIGRU WHERE CODGRUPO = 77")).toString(),
            QStringLiteral("OUTRO"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = 77")).toInt(), 0);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUFS")).toInt(), 0);

  dvtest::FreshDatabase empty(GetParam(), false);
  EXPECT_EQ(empty.Db().Catalog().Tables(), QStringList());
}

// The guarded add of a column to a table another file made: added when
// missing, left alone (with its type and rows) when there, on both engines.
TEST_P(SchemaDb, GuardedColumnAdd) {
  dvtest::FreshDatabase vazio(GetParam(), false);
  Connection& c = vazio.Db();
  c.ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(5))"));
  c.ExecSQL(QStringLiteral("INSERT INTO T (A, B) VALUES (1, 'x')"));
  c.Catalog().Invalidate();
  schema::RunSchemaStatement(c, QStringLiteral("ALTER TABLE T ADD COLUMN IF NOT EXISTS B INTEGER"));
  schema::RunSchemaStatement(c, QStringLiteral("alter table T add column if not exists C CHAR(1)"));
  schema::RunSchemaStatement(c, QStringLiteral("ALTER TABLE T ADD COLUMN IF NOT EXISTS C CHAR(1)"));
  c.Catalog().Invalidate();
  EXPECT_TRUE(c.Catalog().ColumnExists(QStringLiteral("T"), QStringLiteral("C")));
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT B FROM T")).toString(), QStringLiteral("x"));
  c.ExecSQL(QStringLiteral("UPDATE T SET C = 'S'"));
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT C FROM T")).toString(), QStringLiteral("S"));
}

DV_DB_TEST_SUITE(SchemaDb);

#include <gtest/gtest.h>

#include "platform/db/Catalogue.h"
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
  EXPECT_EQ(schema::ForEngine(QStringLiteral("IMAGEM BLOB, BLOBS INTEGER"), true), QStringLiteral("IMAGEM BYTEA, BLOBS INTEGER"));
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

DV_DB_TEST_SUITE(SchemaDb);

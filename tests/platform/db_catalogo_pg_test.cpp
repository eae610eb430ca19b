// The server's catalogue as the data layer reads it (its own tables) against
// the standard information views, which it read before: the same tables,
// and the same shape of every column of the data model and of some columns
// the model does not have (a domain, an array, a numeric without precision,
// a dropped column, a generated one, a key declared out of column order, a
// view, a table of another schema under the same name), also for a user who
// may see only some of them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "tests/support/TestDb.h"

namespace db_catalogo_pg_test {

using db::ColumnInfo;

class CatalogoPg : public dvtest::DbTest {};
DV_DB_TEST_SUITE_POSTGRES(CatalogoPg);

void Executa(db::Connection& c, const QString& sql) {
  QSqlQuery q(c.Handle());
  if (!q.exec(sql)) db::RaiseSqlError(q.lastError());
}

QStringList ViewTables(db::Connection& c) {
  QStringList out;
  for (const QVariant& v : c.SelectColumn(QStringLiteral(
           "SELECT CAST(table_name AS VARCHAR(128)) FROM information_schema.tables "
           "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")))
    out << v.toString().toUpper();
  std::sort(out.begin(), out.end());
  return out;
}

// Every column of the current schema's tables and views as the information
// views give it, in the catalogue's form, and each table's key.
struct Vistas {
  std::map<QString, std::vector<ColumnInfo>> columns;
  std::map<QString, QStringList> keys;
};

Vistas ReadViews(db::Connection& c) {
  Vistas out;
  QSqlQuery q(c.Handle());
  if (!q.exec(QStringLiteral(
          "SELECT table_name, column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
          "is_nullable, column_default, ordinal_position FROM information_schema.columns "
          "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position")))
    db::RaiseSqlError(q.lastError());
  static const std::map<QString, QString> tipos = {
      {QStringLiteral("character varying"), QStringLiteral("VARCHAR")},
      {QStringLiteral("character"), QStringLiteral("CHAR")},
      {QStringLiteral("double precision"), QStringLiteral("FLOAT")},
      {QStringLiteral("real"), QStringLiteral("FLOAT")},
      {QStringLiteral("numeric"), QStringLiteral("DECIMAL")},
      {QStringLiteral("timestamp without time zone"), QStringLiteral("TIMESTAMP")},
      {QStringLiteral("time without time zone"), QStringLiteral("TIME")},
      {QStringLiteral("bytea"), QStringLiteral("BLOB")}};
  while (q.next()) {
    ColumnInfo ci;
    ci.name = q.value(1).toString().toUpper();
    const QString dt = q.value(2).toString();
    const auto t = tipos.find(dt);
    ci.typeName = t != tipos.end() ? t->second : dt.toUpper();
    QString declared = ci.typeName;
    if (ci.typeName == QLatin1String("VARCHAR") || ci.typeName == QLatin1String("CHAR"))
      declared += QStringLiteral("(%1)").arg(q.value(3).toInt());
    else if (ci.typeName == QLatin1String("DECIMAL"))
      declared += QStringLiteral("(%1,%2)").arg(q.value(4).toInt()).arg(q.value(5).toInt());
    ci.typeClass = db::ClassOfDeclaredType(declared, &ci.size, &ci.precision, &ci.scale);
    ci.nullable = q.value(6).toString() == QLatin1String("YES");
    // The raw default: the catalogue's text is it with a literal's cast cut off.
    ci.defaultText = q.value(7).isNull() ? QString() : q.value(7).toString();
    ci.position = q.value(8).toInt();
    out.columns[q.value(0).toString().toUpper()].push_back(ci);
  }
  QSqlQuery k(c.Handle());
  if (!k.exec(QStringLiteral(
          "SELECT kcu.table_name, kcu.column_name FROM information_schema.table_constraints tc "
          "JOIN information_schema.key_column_usage kcu ON kcu.constraint_name = tc.constraint_name "
          "AND kcu.table_schema = tc.table_schema AND kcu.table_name = tc.table_name "
          "WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = current_schema() "
          "ORDER BY kcu.table_name, kcu.ordinal_position")))
    db::RaiseSqlError(k.lastError());
  while (k.next()) out.keys[k.value(0).toString().toUpper()] << k.value(1).toString().toUpper();
  return out;
}

// Compares every table's columns (and, with keys, its key); answers how many
// columns were compared.
int Compare(db::Connection& c, const Vistas& v, bool keys) {
  int n = 0;
  for (const auto& [table, expected] : v.columns) {
    SCOPED_TRACE(table.toStdString());
    const std::vector<ColumnInfo>& got = c.Catalog().Columns(table);
    EXPECT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
      const ColumnInfo& a = got[i];
      const ColumnInfo& e = expected[i];
      SCOPED_TRACE(e.name.toStdString());
      EXPECT_EQ(a.name, e.name);
      EXPECT_EQ(a.typeName, e.typeName);
      EXPECT_EQ(a.typeClass, e.typeClass);
      EXPECT_EQ(a.size, e.size);
      EXPECT_EQ(a.precision, e.precision);
      EXPECT_EQ(a.scale, e.scale);
      EXPECT_EQ(a.nullable, e.nullable);
      EXPECT_TRUE(a.defaultText == e.defaultText || e.defaultText.startsWith(a.defaultText + QStringLiteral("::")) ||
                  e.defaultText.startsWith(QStringLiteral("(%1)::").arg(a.defaultText)))
          << a.defaultText.toStdString() << " / " << e.defaultText.toStdString();
      EXPECT_EQ(a.position, e.position);
      if (keys) {
        const auto k = v.keys.find(table);
        const QStringList key = k == v.keys.end() ? QStringList() : k->second;
        EXPECT_EQ(a.primaryKey, key.contains(a.name));
      }
      ++n;
    }
    if (keys) {
      const auto k = v.keys.find(table);
      EXPECT_EQ(c.Catalog().PrimaryKey(table), k == v.keys.end() ? QStringList() : k->second);
    }
  }
  return n;
}

TEST_P(CatalogoPg, TheServersTablesAnswerAsTheInformationViews) {
  db::Connection& c = Db();
  for (const char* st : {
           "CREATE DOMAIN dv_cat_codigo AS VARCHAR(12) NOT NULL",
           "CREATE TABLE dv_cat_a (z INTEGER NOT NULL, solto VARCHAR(3), y CHAR(2) NOT NULL, "
           "cod dv_cat_codigo, livre NUMERIC, lista INTEGER[], quando TIMESTAMP DEFAULT now(), "
           "preco NUMERIC(15,4) DEFAULT 0, dobro INTEGER GENERATED ALWAYS AS (z * 2) STORED, "
           "PRIMARY KEY (y, z))",
           "ALTER TABLE dv_cat_a DROP COLUMN solto",
           "CREATE VIEW dv_cat_v AS SELECT y, z, preco FROM dv_cat_a",
           "CREATE SCHEMA dv_cat_outro",
           "CREATE TABLE dv_cat_outro.tgfcab (so_aqui INTEGER PRIMARY KEY)",
       })
    Executa(c, QString::fromLatin1(st));
  c.Catalog().Invalidate();

  const QStringList tables = c.Catalog().Tables();
  EXPECT_EQ(tables, ViewTables(c));
  EXPECT_TRUE(tables.contains(QStringLiteral("DV_CAT_A")));
  EXPECT_FALSE(tables.contains(QStringLiteral("DV_CAT_V")));

  const Vistas v = ReadViews(c);
  ASSERT_TRUE(v.columns.count(QStringLiteral("DV_CAT_V")));
  ASSERT_TRUE(v.columns.count(QStringLiteral("TGFCAB")));
  // The whole model and the fixtures' columns.
  EXPECT_GT(Compare(c, v, true), 3000);

  const std::vector<ColumnInfo>& a = c.Catalog().Columns(QStringLiteral("DV_CAT_A"));
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[1].position, 3);  // after the dropped column
  EXPECT_EQ(a[2].typeName, QStringLiteral("VARCHAR"));  // the domain's base type
  EXPECT_EQ(a[2].size, 12);
  EXPECT_FALSE(a[2].nullable);
  EXPECT_EQ(a[4].typeName, QStringLiteral("ARRAY"));
  EXPECT_EQ(a[6].defaultText, QStringLiteral("0"));
  EXPECT_TRUE(a[7].defaultText.isEmpty());  // generated, not a default
  EXPECT_EQ(c.Catalog().PrimaryKey(QStringLiteral("DV_CAT_A")), QStringList({QStringLiteral("Y"), QStringLiteral("Z")}));
  EXPECT_FALSE(c.Catalog().ColumnExists(QStringLiteral("TGFCAB"), QStringLiteral("SO_AQUI")));
}

// A user sees the tables and columns it has rights on, as in the views.
TEST_P(CatalogoPg, AUserSeesWhatItsRightsShowAsInTheViews) {
  db::Connection& c = Db();
  const QString role = QStringLiteral("dv_cat_%1").arg(QCoreApplication::applicationPid());
  Executa(c, QStringLiteral("CREATE TABLE dv_cat_b (k INTEGER PRIMARY KEY, aberta INTEGER, fechada INTEGER)"));
  Executa(c, QStringLiteral("CREATE TABLE dv_cat_c (k INTEGER PRIMARY KEY, x INTEGER)"));
  Executa(c, QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
  Executa(c, QStringLiteral("CREATE ROLE %1").arg(role));
  struct Role {
    db::Connection& c;
    QString name;
    ~Role() {
      try {
        Executa(c, QStringLiteral("RESET ROLE"));
        Executa(c, QStringLiteral("DROP OWNED BY %1").arg(name));
        Executa(c, QStringLiteral("DROP ROLE %1").arg(name));
      } catch (...) {
      }
    }
  } guard{c, role};
  Executa(c, QStringLiteral("GRANT INSERT (k, aberta) ON dv_cat_b TO %1").arg(role));
  Executa(c, QStringLiteral("SET ROLE %1").arg(role));
  c.Catalog().Invalidate();

  const QStringList tables = c.Catalog().Tables();
  EXPECT_EQ(tables, ViewTables(c));
  EXPECT_EQ(tables, QStringList({QStringLiteral("DV_CAT_B")}));
  const Vistas v = ReadViews(c);
  EXPECT_EQ(Compare(c, v, true), 2);
  EXPECT_TRUE(c.Catalog().Columns(QStringLiteral("DV_CAT_C")).empty());
}

}  // namespace db_catalogo_pg_test

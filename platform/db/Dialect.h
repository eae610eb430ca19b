#pragma once
// Everything the two engines do apart, behind one interface: the driver and
// how a new link is set up, how a transaction starts, the SQL texts that
// cannot be written once for both (server time, sequences, catalogue), the
// schema files' words, how result columns are typed, and the bulk write
// road. The rest of the data layer asks the connection's dialect and never
// tests the engine itself.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QSqlRecord;

namespace db {

struct BulkColumn;
class BulkWriter;

// The type the engine gives a result column the catalogue does not know.
struct ResultColumnType {
  FieldType type = FieldType::Unknown;
  int size = 0;
  int precision = 0;
  int scale = 0;
};

// The columns of a table and its primary key (in key order).
struct TableShape {
  std::vector<ColumnInfo> columns;
  QStringList key;
};

class Dialect {
 public:
  static std::unique_ptr<Dialect> For(Engine engine);
  virtual ~Dialect() = default;
  virtual Engine GetEngine() const = 0;

  // ---- the link ----
  // A new Qt database for the parameters, not yet open.
  virtual QSqlDatabase AddDatabase(const ConnectionParams& params, const QString& qtName) const = 0;
  // Sets up a link just opened (session settings, our SQL functions).
  virtual void Prepare(Connection& c) const = 0;
  // Forgets what Prepare registered for the link, before it closes.
  virtual void Release(Connection& c) const {}
  virtual void StartTransaction(QSqlDatabase& db) const = 0;
  // Begins a transaction whose reads all see the database as it was at its
  // first read (a report that reads the same rows twice sees them once).
  virtual void StartReadSnapshot(QSqlDatabase& db) const { StartTransaction(db); }
  // Makes a session value readable by SQL (DV_SESSAO), where the engine
  // keeps it on the server (name as the caller gave it).
  virtual void StoreSessionValue(Connection& c, const QString& name, const QString& value) const {}
  // The number of the server process serving this session.
  virtual qint64 SessionProcessId(Connection& c) const = 0;
  // An error that a freshly prepared statement might not have: the prepared
  // one outlived a change of the data model.
  virtual bool StaleStatement(const QSqlError& e) const = 0;
  // After an error inside a transaction, the engine refuses every further
  // statement of it.
  virtual bool ErrorSpoilsTransaction() const = 0;

  // ---- SQL texts ----
  // One row, one column DATAHORA: the server's current local date and time.
  virtual QString ServerDateTimeSql() const = 0;
  // What a SELECT of one row ends with to keep that row locked until the
  // transaction ends (" FOR UPDATE"); empty where the transaction itself
  // already keeps other writers out.
  virtual QString RowLockSql() const = 0;
  // Next value of a named sequence (PostgreSQL: a sequence of the schema;
  // SQLite: a row of DVSEQUENCIA, created at 1 on first use).
  virtual qint64 NextSequenceValue(Connection& c, const QString& sequence) const = 0;
  // The condition that `column` (of the field type `type`) holds the
  // non-null value bound at `mark` (which may appear more than once), as
  // the column stores it: a date and time read back without its
  // sub-millisecond part still matches.
  virtual QString SameValueSql(const QString& column, const QString& mark, FieldType type) const;

  // ---- the data model's files ----
  // Whether a schema file of that name applies ("*.pg.sql" and
  // "*.sqlite.sql" hold what only one engine needs).
  virtual bool AppliesSchemaFile(const QString& name) const = 0;
  // A statement of the schema files with the few words the engines spell
  // apart (BLOB) in this engine's spelling.
  virtual QString SchemaStatement(const QString& statement) const = 0;

  // ---- catalogue ----
  // Names of the tables of the current schema, in any order and case.
  QStringList ReadTables(QSqlDatabase& db) const;
  // The query that lists them (one column, the table name).
  virtual QString TablesSql() const = 0;
  virtual TableShape ReadTable(QSqlDatabase& db, const QString& table) const = 0;
  // One column NAME, one row per trigger of the current schema whose name
  // starts with "T" (either case), in name order. Names as the catalogue
  // keeps them; PostgreSQL's folded (all lower-case) names come back in
  // upper case, as the data model writes them.
  virtual QString TriggersSql() const = 0;
  // One row, one column VERSAO: the engine's own version number.
  virtual QString EngineVersionSql() const = 0;

  // ---- results and bulk writes ----
  // The type of result column i of an executed query (rec: its record), as
  // the engine declares it (Unknown when it cannot tell).
  virtual ResultColumnType ResultColumn(const QSqlQuery& q, const QSqlRecord& rec, int i) const = 0;
  virtual std::unique_ptr<BulkWriter> NewBulkWriter(Connection& c, const QString& table,
                                                    const std::vector<BulkColumn>& columns,
                                                    int maxBuffered) const = 0;

 protected:
  static void CheckSequenceName(const QString& sequence);
};

}  // namespace db

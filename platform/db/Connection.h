#pragma once
// A connection to the database, on SQLite (the embedded default) or
// PostgreSQL, with explicit transactions as the business code drives them.
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Field.h"

namespace db {

enum class Engine { SQLite, PostgreSQL };

struct ConnectionParams {
  Engine engine = Engine::SQLite;
  QString database;   // file path (SQLite) or database name (PostgreSQL)
  QString host;
  int port = 0;
  QString user;
  QString password;   // never written anywhere by this layer
  QString schema;     // PostgreSQL: search path to use (empty: the server's)
};

// The PostgreSQL server of a "host=... port=... user=... dbname=...
// password=..." text (the form tools/pgtest prints and DV_TEST_PG holds).
ConnectionParams PostgresParamsFromText(const QString& texto);

class Catalogue;
class Dialect;

// A value bound to a statement, with the field type that tells how the
// engine should store it (a date in a DATE column, say).
struct BoundValue {
  QVariant value;
  FieldType type = FieldType::Unknown;
};

// A SQL text with :NAME parameters turned into positional "?" marks, and the
// name behind each mark (a name may stand several times).
struct ParsedSql {
  QString text;
  QStringList names;
};
ParsedSql ParseParameters(const QString& sql);

class Connection {
 public:
  explicit Connection(QString databaseName = QStringLiteral("DBNNorux"));
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Open(const ConnectionParams& params);
  void Close();
  bool Connected() const;
  const ConnectionParams& Params() const { return params_; }
  Engine GetEngine() const { return params_.engine; }
  const Dialect& GetDialect() const;
  Catalogue& Catalog();
  QSqlDatabase& Handle() { return db_; }
  const QString& DatabaseName() const { return databaseName_; }
  // Changes at every Open: statements prepared on an older link are stale.
  quint64 Generation() const { return generation_; }

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  // Changes whenever row locks this connection took may have been let go: at
  // the start and the end of every transaction, at a rollback to a savepoint
  // (Guarded) and at every Open. Code that locks a row once per transaction
  // compares it with the value it saw when it took the lock.
  quint64 LockEpoch() const { return lockEpoch_; }
  // Runs fn so that a failure inside it undoes only its own writes: inside a
  // transaction a savepoint guards it (PostgreSQL would otherwise refuse the
  // rest of the transaction after an error); outside one it runs as is.
  void Guarded(const std::function<void()>& fn);
  // Runs fn in a transaction: its own when none is open (committed when fn
  // ends, rolled back when it fails), else the caller's, which the caller
  // ends.
  void InOwnTransaction(const std::function<void()>& fn);
  // Runs fn and then undoes every write it made, also when it fails: inside
  // a transaction through a savepoint (the caller's pending writes stay),
  // outside one in a transaction of its own that is always rolled back.
  void RunUndone(const std::function<void()>& fn);

  // Values of this database session that SQL can read with DV_SESSAO(name)
  // (triggers and views use them; CODUSULOGADO() reads "CODUSU").
  void SetSessionValue(const QString& name, const QString& value);
  QString SessionValue(const QString& name) const;

  // Runs one statement; values are bound by name. Returns the rows affected.
  // A statement with parameters stays prepared for the next call of the same
  // text (see StatementCache); one without runs directly, and one that
  // changes the data model (CREATE, ALTER, DROP) forgets the prepared ones.
  int ExecSQL(const QString& sql, const QList<QPair<QString, BoundValue>>& params = {});
  // Runs a query and returns its first column of its first row (invalid when
  // none). The statement stays prepared for the next call of the same text.
  QVariant SelectValue(const QString& sql, const QList<QPair<QString, BoundValue>>& params = {});
  // The first column of every row of a query, in order.
  QVariantList SelectColumn(const QString& sql, const QList<QPair<QString, BoundValue>>& params = {});

  // Converts a value to what the engine stores for the field type.
  QVariant ToDatabase(const BoundValue& v) const;

  // Run after every successful Open.
  std::function<void(Connection&)> AfterConnect;

  // The application's main connection, used by datasets that name none.
  static Connection* Default();
  static void SetDefault(Connection* c);

 private:
  struct Statement;
  class StatementCache;
  // Binds and runs a statement: st from the cache, or (null) a new one
  // prepared from parsed. The caller reads it and hands it back with Keep.
  std::unique_ptr<Statement> Run(bool select, const QString& key, std::unique_ptr<Statement> st, ParsedSql parsed,
                                 const QList<QPair<QString, BoundValue>>& params);
  void Keep(std::unique_ptr<Statement> st);
  // Runs a query (prepared statement from the cache) and hands each row's
  // first column to take until it answers false.
  void SelectFirstColumn(const QString& sql, const QList<QPair<QString, BoundValue>>& params,
                         const std::function<bool(const QVariant&)>& take);

  QString databaseName_;
  QString qtName_;
  QSqlDatabase db_;
  ConnectionParams params_;
  bool inTransaction_ = false;
  quint64 generation_ = 0;
  quint64 lockEpoch_ = 0;
  QHash<QString, QString> session_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<Dialect> dialect_;
  std::unique_ptr<StatementCache> statements_;
};

// Throws the typed error that fits a driver error (key violation or other).
[[noreturn]] void RaiseSqlError(const class QSqlError& error, const QString& context = QString());

}  // namespace db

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

class QSqlQuery;

struct sqlite3_stmt;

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
class Connection;

// Proof of having begun a transaction or a savepoint: only its holder ends
// it. Copyable, so that a form may keep it from the handler that began the
// work to the one that ends it.
class TransactionTicket {
 public:
  TransactionTicket() = default;
  bool Valid() const { return id_ != 0; }
  bool operator==(const TransactionTicket&) const = default;

 private:
  friend class Connection;
  explicit TransactionTicket(quint64 id) : id_(id) {}
  quint64 id_ = 0;
};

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

  // ---- transactions ------------------------------------------------------------
  // Only the code that began a transaction ends it: StartTransaction and
  // Begin hand out a ticket, and Commit and Rollback want it back. Work
  // begun inside an open transaction (Begin, Transaction, InOwnTransaction,
  // Guarded, RunUndone) runs in a savepoint: its end releases or undoes the
  // savepoint, never the caller's transaction. Ending a transaction with
  // another's ticket is a programming error (ETransactionOwner).
  //
  // Begins the outermost transaction; refused when one is open.
  [[nodiscard]] TransactionTicket StartTransaction();
  // Begins the outermost transaction as one read snapshot (REPEATABLE READ
  // on PostgreSQL, a deferred transaction on SQLite); refused when one is open.
  [[nodiscard]] TransactionTicket StartReadSnapshot();
  // Begins a transaction of the caller's own: the outermost one when none is
  // open, else a savepoint nested in the open one.
  [[nodiscard]] TransactionTicket Begin();
  // Ends what the ticket began: commits the transaction or releases the
  // savepoint. Refused while work nested in it is still open.
  void Commit(const TransactionTicket& ticket);
  // Undoes what the ticket began (and any work still open inside it). A
  // ticket whose transaction already ended (the connection was closed) is a
  // no-op.
  void Rollback(const TransactionTicket& ticket);
  bool InTransaction() const { return !frames_.empty(); }
  // How many transactions and savepoints are open (0: none).
  int TransactionDepth() const { return static_cast<int>(frames_.size()); }
  // Runs fn once the outermost transaction has ended (committed or rolled
  // back), or at once when none is open. Records that must outlive a refused
  // operation use it where the engine lets no second connection write
  // beside the first (SQLite). A failure of fn is logged, never raised.
  void RunAfterTransaction(std::function<void()> fn);
  // Changes whenever row locks this connection took may have been let go: at
  // the start and the end of every transaction, at a rollback to a savepoint
  // and at every Open. Code that locks a row once per transaction compares it
  // with the value it saw when it took the lock.
  quint64 LockEpoch() const { return lockEpoch_; }
  // Runs fn so that a failure inside it undoes only its own writes: inside a
  // transaction a savepoint guards it (PostgreSQL would otherwise refuse the
  // rest of the transaction after an error); outside one it runs as is.
  void Guarded(const std::function<void()>& fn);
  // Runs fn as a transaction of its own: the outermost one when none is open
  // (committed when fn ends, rolled back when it fails), else a savepoint in
  // the caller's (released when fn ends, rolled back to when it fails; the
  // caller ends its transaction).
  void InOwnTransaction(const std::function<void()>& fn);
  // Runs fn and then undoes every write it made, also when it fails: inside
  // a transaction through a savepoint (the caller's pending writes stay),
  // outside one in a transaction of its own that is always rolled back.
  void RunUndone(const std::function<void()>& fn);

  // Values of this database session that SQL can read with DV_SESSAO(name)
  // (triggers and views use them; CODUSULOGADO() reads "CODUSU").
  void SetSessionValue(const QString& name, const QString& value);
  QString SessionValue(const QString& name) const;
  const QHash<QString, QString>& SessionValues() const { return session_; }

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

  // How many statements this connection has sent to the engine (queries,
  // writes, datasets' reads and posts): the benchmarks count the statements
  // an operation costs by the difference of two readings.
  quint64 StatementCount() const { return statementCount_; }

  // Changes whenever any connection of the process may have changed stored
  // data or what it sees of it: every write statement (ExecSQL, a dataset's
  // ExecSQL and posts), the start and end of every transaction and
  // savepoint, every Open and Close. Code that keeps rows it read may reuse
  // them while it has not changed (within one operation: another session's
  // writes are not seen by it).
  static quint64 WriteEpoch();
  static void NoteWrite();

  // A statement prepared once per connection for a SQL text with "?" marks,
  // lent to one caller at a time (the datasets): RunPrepared binds it
  // (bind), runs it and lends it, running, to the caller, who reads its rows;
  // when the lease goes the statement is finished (no open result, no read
  // lock) and kept for the next run of the same text. A run of the same text
  // while a lease lives gets a statement of its own. A text that changes the
  // data model runs unprepared and forgets every prepared statement.
  class Lease;

 private:
  struct Statement;

 public:
  class Lease {
   public:
    Lease(Lease&& o) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    QSqlQuery& Query() const;
    // What the caller keeps with the statement (a dataset: its columns'
    // types); dropped with the statement when it is prepared again.
    std::shared_ptr<void>& Extra();

   private:
    friend class Connection;
    Lease(Connection* c, std::unique_ptr<Statement> st, std::unique_ptr<QSqlQuery> own);
    Connection* c_;
    std::unique_ptr<Statement> st_;
    std::unique_ptr<QSqlQuery> own_;  // a statement that is not kept
  };
  // context names the caller in error messages.
  // write: the statement may change stored data (NoteWrite).
  Lease RunPrepared(const QString& text, const std::function<void(QSqlQuery&)>& bind, const QString& context,
                    bool write);

  // SQLite: a dataset's read run straight through SQLite's own statement
  // interface, the text prepared once per connection and bound as the
  // driver binds it, without the driver describing every column anew at
  // every run (most of the time of reading one wide row). read() steps the
  // statement and answers whether it read it all. Nothing runs, and false
  // comes back, on another engine, for a text not read the usual way first
  // (KeepDirect leaves what the caller keeps with it, its columns), after
  // the data model changed, for a text SQLite refuses or values that do not
  // match its marks, and when read() gives up: the caller then reads the
  // usual way, which raises the usual error. extra is what the caller kept.
  bool ReadDirect(const QString& text, const QVariantList& values,
                  const std::function<bool(sqlite3_stmt*, std::shared_ptr<void>&)>& read);
  void KeepDirect(const QString& text, std::shared_ptr<void> extra);
  // SQLite: a dataset's write (insert, update, delete of a posted row) run
  // the same way, prepared once per text and bound as the driver binds;
  // answers the rows it changed, or -1 when it ran nothing (another engine,
  // a text SQLite refuses, values that do not match its marks) and the
  // caller runs it the usual way. A refusal raises what the usual way
  // raises for it.
  int WriteDirect(const QString& text, const QVariantList& values, const QString& context);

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
  struct Frame {
    quint64 id;
    QString savepoint;  // empty for the outermost transaction
  };
  void EndFrame(const TransactionTicket& ticket, bool commit);
  TransactionTicket BeginFrame(bool snapshot);
  void FinishOutermost();
  std::vector<Frame> frames_;
  quint64 nextFrame_ = 0;
  std::vector<std::function<void()>> afterTransaction_;
  quint64 generation_ = 0;
  quint64 lockEpoch_ = 0;
  quint64 statementCount_ = 0;
  QHash<QString, QString> session_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<Dialect> dialect_;
  std::unique_ptr<StatementCache> statements_;
  std::unique_ptr<StatementCache> datasetStatements_;  // RunPrepared's
  class DirectReads;
  std::unique_ptr<DirectReads> direct_;  // ReadDirect's and WriteDirect's
  sqlite3_stmt* DirectStatement(const QString& text, const QVariantList& values, bool needExtra,
                                std::shared_ptr<void>* extra);
};

// A transaction of the code that makes it: the outermost one, or a savepoint
// when one is open. Not ended by Commit or Rollback, it is rolled back when
// the object goes (a failure never leaves half the work behind).
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(&c), ticket_(c.Begin()) {}
  ~Transaction();
  Transaction(Transaction&& o) noexcept : c_(o.c_), ticket_(o.ticket_) { o.ticket_ = TransactionTicket(); }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();
  void Rollback();
  bool Open() const { return ticket_.Valid(); }

 private:
  Connection* c_;
  TransactionTicket ticket_;
};

// The reads of a report made from one snapshot: a file that reads the same
// rows in several passes never mixes two states of them. Starts a snapshot
// when no transaction is open (inside one, the caller's transaction stands);
// Commit ends it keeping what the report wrote, the object's end undoes it.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Connection& c) : c_(&c) {
    if (!c.InTransaction()) ticket_ = c.StartReadSnapshot();
  }
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  void Commit();

 private:
  Connection* c_;
  TransactionTicket ticket_;
};

// Throws the typed error that fits a driver error (key violation or other).
[[noreturn]] void RaiseSqlError(const class QSqlError& error, const QString& context = QString());

}  // namespace db

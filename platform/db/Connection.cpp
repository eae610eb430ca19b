#include "platform/db/Connection.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QMap>
#include <QRegularExpression>
#include <list>

#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/os/PrivateFiles.h"

namespace db {

namespace {

Connection* g_default = nullptr;
QHash<sqlite3*, Connection*>& SqliteOwners() {
  static QHash<sqlite3*, Connection*> owners;
  return owners;
}

sqlite3* SqliteHandle(QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  QVariant h = db.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.data());
}

void SqliteSessao(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Connection* c = SqliteOwners().value(sqlite3_context_db_handle(ctx));
  if (!c || argc < 1) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  const QString v = c->SessionValue(name);
  if (v.isNull()) {
    sqlite3_result_null(ctx);
    return;
  }
  const QByteArray b = v.toUtf8();
  sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void SqliteCodUsuLogado(sqlite3_context* ctx, int, sqlite3_value**) {
  Connection* c = SqliteOwners().value(sqlite3_context_db_handle(ctx));
  sqlite3_result_int64(ctx, c ? c->SessionValue(QStringLiteral("CODUSU")).toLongLong() : 0);
}
QAtomicInt g_counter;

struct SqliteFn {
  QString name;
  int argc;
  Connection::ScalarFunction fn;
};
std::vector<SqliteFn>& SqliteFunctions() {
  static std::vector<SqliteFn> fns;
  return fns;
}

bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

void SqliteCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* f = static_cast<SqliteFn*>(sqlite3_user_data(ctx));
  QVariantList args;
  for (int i = 0; i < argc; ++i) {
    switch (sqlite3_value_type(argv[i])) {
      case SQLITE_INTEGER: args << QVariant(static_cast<qlonglong>(sqlite3_value_int64(argv[i]))); break;
      case SQLITE_FLOAT: args << QVariant(sqlite3_value_double(argv[i])); break;
      case SQLITE_NULL: args << QVariant(); break;
      default:
        args << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                                           sqlite3_value_bytes(argv[i])));
    }
  }
  try {
    const QVariant r = f->fn(args);
    if (!r.isValid() || r.isNull()) sqlite3_result_null(ctx);
    else if (r.typeId() == QMetaType::Double) sqlite3_result_double(ctx, r.toDouble());
    else if (r.typeId() == QMetaType::Int || r.typeId() == QMetaType::LongLong) sqlite3_result_int64(ctx, r.toLongLong());
    else {
      const QByteArray b = r.toString().toUtf8();
      sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

}  // namespace

ParsedSql ParseParameters(const QString& sql) {
  ParsedSql out;
  out.text.reserve(sql.size());
  const int n = sql.size();
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {  // quoted text or name
      int j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      out.text += sql.mid(i, j - i + 1);
      i = j + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      int j = sql.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = n;
      out.text += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      int j = sql.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      out.text += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
      out.text += QLatin1String("::");  // a cast, not a parameter
      i += 2;
    } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
               (i == 0 || !IsIdentChar(sql[i - 1]))) {
      int j = i + 1;
      while (j < n && IsIdentChar(sql[j])) ++j;
      out.names << sql.mid(i + 1, j - i - 1);
      out.text += QLatin1Char('?');
      i = j;
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

[[noreturn]] void RaiseSqlError(const QSqlError& error, const QString& context) {
  const QString code = error.nativeErrorCode();
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.text().trimmed();
  if (!context.isEmpty()) text = context + QStringLiteral(": ") + text;
  const QString lower = error.databaseText().toLower();
  if (code == QLatin1String("23505") || lower.contains(QLatin1String("unique constraint failed")) ||
      lower.contains(QLatin1String("primary key must be unique")) || code == QLatin1String("1555") ||
      code == QLatin1String("2067"))
    throw EKeyViolation(QStringLiteral("Violação de chave.\n%1").arg(text), code);
  throw EDatabaseError(text, code);
}

// ---- prepared statements of SelectValue and ExecSQL ---------------------------------------
//
// Preparing costs PREPARE and DEALLOCATE round trips on PostgreSQL besides
// the EXECUTE, so the statements of the last texts run stay prepared: a
// small cache by SQL text, the least recently used dropped first. A
// statement is taken out of the cache while it runs (a call nested in it,
// from a SQL function, gets its own) and goes back once finished, so it
// holds no read lock (SQLite) and no open result (PostgreSQL) in between.

struct Connection::Statement {
  QString key;  // kind of call + SQL text
  ParsedSql parsed;
  quint64 generation = 0;
  std::unique_ptr<QSqlQuery> query;
};

class Connection::StatementCache {
 public:
  static constexpr int kCapacity = 64;

  std::unique_ptr<Statement> Take(const QString& key, quint64 generation) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    std::unique_ptr<Statement> st = std::move(*it.value());
    lru_.erase(it.value());
    index_.erase(it);
    if (st->generation != generation) return nullptr;  // prepared on an older link
    return st;
  }

  void Put(std::unique_ptr<Statement> st) {
    if (index_.contains(st->key)) return;  // a nested call put its own back first
    lru_.push_front(std::move(st));
    index_.insert(lru_.front()->key, lru_.begin());
    while (lru_.size() > kCapacity) {
      index_.remove(lru_.back()->key);
      lru_.pop_back();
    }
  }

  void Clear() {
    index_.clear();
    lru_.clear();
  }

 private:
  std::list<std::unique_ptr<Statement>> lru_;  // most recently used first
  QHash<QString, std::list<std::unique_ptr<Statement>>::iterator> index_;
};

Connection::Connection(QString databaseName)
    : databaseName_(std::move(databaseName)), statements_(std::make_unique<StatementCache>()) {
  qtName_ = QStringLiteral("dv_conn_%1").arg(g_counter.fetchAndAddRelaxed(1));
}

Connection::~Connection() {
  Close();
  if (g_default == this) g_default = nullptr;
}

Connection* Connection::Default() { return g_default; }
void Connection::SetDefault(Connection* c) { g_default = c; }

void Connection::RegisterSqliteFunction(const QString& name, int argCount, ScalarFunction fn) {
  for (auto& f : SqliteFunctions())
    if (f.name.compare(name, Qt::CaseInsensitive) == 0 && f.argc == argCount) {
      f.fn = std::move(fn);
      return;
    }
  SqliteFunctions().push_back({name, argCount, std::move(fn)});
}

void Connection::Open(const ConnectionParams& params) {
  Close();
  params_ = params;
  dialect_ = std::make_unique<Dialect>(params.engine);
  catalogue_ = std::make_unique<Catalogue>(*this);
  if (params.engine == Engine::SQLite) {
    // A new database file is the user's alone (it holds the password
    // digests); SQLite gives its journals the same mode.
    if (params.database != QLatin1String(":memory:") && !params.database.startsWith(QLatin1String("file:")))
      os::CreatePrivateFile(params.database);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName_);
    db_.setDatabaseName(params.database);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  } else {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), qtName_);
    db_.setDatabaseName(params.database);
    db_.setHostName(params.host);
    if (params.port > 0) db_.setPort(params.port);
    db_.setUserName(params.user);
    db_.setPassword(params.password);
  }
  if (!db_.isValid())
    throw EDatabaseError(QStringLiteral("O controlador do banco de dados não está instalado."));
  if (!db_.open()) {
    const QSqlError err = db_.lastError();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(qtName_);
    throw EDatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados.\n%1").arg(err.text().trimmed()),
                         err.nativeErrorCode());
  }
  if (params.engine == Engine::SQLite) {
    QSqlQuery q(db_);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    InstallSqliteFunctions();
  } else {
    QSqlQuery q(db_);
    if (!params.schema.isEmpty()) {
      // The schema name is one identifier: quote it so nothing else can ride on it.
      QString s = params.schema;
      s.replace(QLatin1Char('"'), QLatin1String("\"\""));
      if (!q.exec(QStringLiteral("SET search_path TO \"%1\"").arg(s))) RaiseSqlError(q.lastError());
    }
    q.exec(QStringLiteral("SET client_min_messages TO warning"));
  }
  inTransaction_ = false;
  ++generation_;
  ++lockEpoch_;
  if (AfterConnect) AfterConnect(*this);
}

void Connection::InstallSqliteFunctions() {
  sqlite3* handle = SqliteHandle(db_);
  if (!handle) return;
  SqliteOwners().insert(handle, this);
  sqlite3_create_function_v2(handle, "DV_SESSAO", 1, SQLITE_UTF8, nullptr, SqliteSessao, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(handle, "CODUSULOGADO", 0, SQLITE_UTF8, nullptr, SqliteCodUsuLogado, nullptr, nullptr,
                             nullptr);
  for (auto& f : SqliteFunctions()) {
    const QByteArray name = f.name.toUtf8();
    sqlite3_create_function_v2(handle, name.constData(), f.argc, SQLITE_UTF8, &f, SqliteCall, nullptr, nullptr,
                               nullptr);
  }
}

void Connection::Close() {
  if (!db_.isValid()) return;
  if (sqlite3* h = SqliteHandle(db_)) SqliteOwners().remove(h);
  session_.clear();
  if (inTransaction_) db_.rollback();
  inTransaction_ = false;
  ++lockEpoch_;
  statements_->Clear();
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(qtName_);
  if (catalogue_) catalogue_->Invalidate();
}

bool Connection::Connected() const { return db_.isValid() && db_.isOpen(); }

const Dialect& Connection::GetDialect() const {
  if (!dialect_) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  return *dialect_;
}

Catalogue& Connection::Catalog() {
  if (!catalogue_) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  return *catalogue_;
}

void Connection::StartTransaction() {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  if (inTransaction_) throw EDatabaseError(QStringLiteral("Já existe uma transação ativa."));
  if (params_.engine == Engine::SQLite) {
    // Take the write lock at once: a transaction that reads and then writes
    // could otherwise fail half-way when another connection wrote meanwhile.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) RaiseSqlError(q.lastError());
  } else if (!db_.transaction()) {
    RaiseSqlError(db_.lastError());
  }
  inTransaction_ = true;
  ++lockEpoch_;
}

void Connection::Guarded(const std::function<void()>& fn) {
  if (!inTransaction_) {
    fn();
    return;
  }
  ExecSQL(QStringLiteral("SAVEPOINT DV_GUARDA"));
  try {
    fn();
  } catch (...) {
    ++lockEpoch_;
    try {
      ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT DV_GUARDA"));
      ExecSQL(QStringLiteral("RELEASE SAVEPOINT DV_GUARDA"));
    } catch (...) {
    }
    throw;
  }
  ExecSQL(QStringLiteral("RELEASE SAVEPOINT DV_GUARDA"));
}

void Connection::SetSessionValue(const QString& name, const QString& value) {
  const QString key = name.toUpper();
  if (params_.engine == Engine::PostgreSQL && Connected()) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(key).hasMatch()) throw EDatabaseError(QStringLiteral("Nome de valor de sessão inválido: %1").arg(name));
    SelectValue(QStringLiteral("SELECT set_config(:NOME, :VALOR, false)"),
                {{QStringLiteral("NOME"), {QStringLiteral("datavarro.") + key.toLower(), FieldType::String}},
                 {QStringLiteral("VALOR"), {value, FieldType::String}}});
  }
  session_.insert(key, value);
}

QString Connection::SessionValue(const QString& name) const { return session_.value(name.toUpper()); }

void Connection::Commit() {
  if (!inTransaction_) return;
  ++lockEpoch_;
  if (!db_.commit()) RaiseSqlError(db_.lastError());
  inTransaction_ = false;
}

void Connection::Rollback() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  ++lockEpoch_;
  if (!db_.rollback()) RaiseSqlError(db_.lastError());
}

QVariant Connection::ToDatabase(const BoundValue& b) const {
  const QVariant& v = b.value;
  if (!v.isValid() || v.isNull()) return QVariant();
  const int t = v.typeId();
  if (t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime) {
    QDateTime dt = t == QMetaType::QDateTime ? v.toDateTime()
                   : t == QMetaType::QDate   ? QDateTime(v.toDate(), QTime(0, 0))
                                             : QDateTime(QDate(1899, 12, 30), v.toTime());
    // Both engines get the plain local text: SQLite compares dates as texts
    // and PostgreSQL casts it to the column's type without a time zone.
    if (b.type == FieldType::Date) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (b.type == FieldType::Time) return dt.time().toString(QStringLiteral("HH:mm:ss"));
    const QString fmt = dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return dt.toString(fmt);
  }
  if (t == QMetaType::Bool) {
    if (IsTextType(b.type)) return v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    return QVariant(v.toBool() ? 1 : 0);
  }
  return v;
}

namespace {

void BindAll(QSqlQuery& q, const Connection& c, const ParsedSql& parsed,
             const QList<QPair<QString, BoundValue>>& params) {
  for (int i = 0; i < parsed.names.size(); ++i) {
    const QString& name = parsed.names[i];
    bool found = false;
    for (const auto& p : params)
      if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
        q.bindValue(i, c.ToDatabase(p.second));
        found = true;
        break;
      }
    if (!found) throw EDatabaseError(QStringLiteral("Parâmetro '%1' sem valor.").arg(name));
  }
}

// A statement that changes the data model: prepared statements may refer to
// what it changes.
bool ChangesDataModel(const QString& sql) {
  static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  return ddl.match(sql).hasMatch();
}

// An error that a freshly prepared statement might not have: the prepared
// one outlived a change of the data model (SQLite: a generic error or a
// schema change; PostgreSQL: a plan whose result changed shape, or a
// statement the server no longer knows).
bool StaleStatement(const QSqlError& e, Engine engine) {
  const QString code = e.nativeErrorCode();
  if (engine == Engine::PostgreSQL) return code == QLatin1String("0A000") || code == QLatin1String("26000");
  const int primary = code.toInt() & 0xff;
  return primary == SQLITE_ERROR || primary == SQLITE_SCHEMA;
}

}  // namespace

std::unique_ptr<Connection::Statement> Connection::Run(bool select, const QString& key, std::unique_ptr<Statement> st,
                                                       ParsedSql parsed,
                                                       const QList<QPair<QString, BoundValue>>& params) {
  if (st) {
    BindAll(*st->query, *this, st->parsed, params);
    if (st->query->exec()) return st;
    // The cached statement failed: it is dropped and, when it may be stale,
    // run once more freshly prepared, so the caller sees what a fresh
    // statement gives. A PostgreSQL transaction refuses every statement
    // after an error, so there the first error stands.
    const QSqlError e = st->query->lastError();
    parsed = std::move(st->parsed);
    st.reset();
    if (!StaleStatement(e, params_.engine) || (params_.engine == Engine::PostgreSQL && inTransaction_))
      RaiseSqlError(e);
  }
  auto q = std::make_unique<QSqlQuery>(db_);
  if (select) q->setForwardOnly(true);
  if (!q->prepare(parsed.text)) RaiseSqlError(q->lastError());
  BindAll(*q, *this, parsed, params);
  if (!q->exec()) RaiseSqlError(q->lastError());
  st = std::make_unique<Statement>();
  st->key = key;
  st->parsed = std::move(parsed);
  st->generation = generation_;
  st->query = std::move(q);
  return st;
}

void Connection::Keep(std::unique_ptr<Statement> st) {
  st->query->finish();
  if (st->generation == generation_ && Connected()) statements_->Put(std::move(st));
}

int Connection::ExecSQL(const QString& sql, const QList<QPair<QString, BoundValue>>& params) {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  const QString key = QLatin1Char('E') + sql;
  std::unique_ptr<Statement> st = statements_->Take(key, generation_);
  ParsedSql parsed;
  if (!st) {
    parsed = ParseParameters(sql);
    if (parsed.names.isEmpty()) {  // nothing to bind: runs as it is
      if (ChangesDataModel(parsed.text)) statements_->Clear();
      QSqlQuery q(db_);
      if (!q.exec(parsed.text)) RaiseSqlError(q.lastError());
      return q.numRowsAffected();
    }
  }
  st = Run(false, key, std::move(st), std::move(parsed), params);
  const int n = st->query->numRowsAffected();
  Keep(std::move(st));
  return n;
}

QVariant Connection::SelectValue(const QString& sql, const QList<QPair<QString, BoundValue>>& params) {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  const QString key = QLatin1Char('S') + sql;
  std::unique_ptr<Statement> st = statements_->Take(key, generation_);
  ParsedSql parsed;
  if (!st) parsed = ParseParameters(sql);
  st = Run(true, key, std::move(st), std::move(parsed), params);
  QVariant v;
  if (st->query->next()) v = st->query->value(0);
  Keep(std::move(st));
  return v;
}

}  // namespace db

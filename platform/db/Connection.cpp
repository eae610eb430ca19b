#include "platform/db/Connection.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QAtomicInt>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <list>
#include <vector>
#include <sqlite3.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/WriteEpochs.h"
#include "platform/Erros.h"

namespace db {

namespace {

Connection* g_default = nullptr;
QAtomicInt g_counter;
std::atomic<quint64> g_writeEpoch{1};

// The epochs of the last write to each table and of the last write that may
// have touched any table; rows/rowsAny leave out transaction boundaries.
struct TableEpochs {
  QMutex mutex;
  QHash<QString, quint64> table;
  quint64 any = 1;
  QHash<QString, quint64> rows;
  quint64 rowsAny = 1;
};
TableEpochs& Epochs() {
  static TableEpochs e;
  return e;
}

// SQLite gives every IN list, DISTINCT and temporary result of a statement
// a small in-memory table of its own (a page cache of some 90 kB) and frees
// it when the statement ends. glibc returns the top of the heap to the
// system as soon as 128 kB lie free there, so such a statement cost two
// system calls and a flush of every thread's page tables (a third of the
// billing's time). The process keeps up to 8 MB free at the top of its
// heap instead, and maps apart only blocks of 4 MB or more (glibc's own
// adaptive limits go up to 32 MB): its peak memory stays what it was.
void KeepHeapTop() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
  });
#endif
}

// A savepoint's start or release changes nothing stored.
bool ChangesNothing(const QString& sql) {
  static const QRegularExpression re(QStringLiteral("^\\s*(SAVEPOINT|RELEASE\\s+SAVEPOINT)\\s"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(sql).hasMatch();
}

}  // namespace

quint64 SqliteSchemaVersion(QSqlDatabase& db);  // SqliteDialect.cpp
sqlite3* SqliteLinkHandle(QSqlDatabase& db);     // SqliteDialect.cpp

namespace {

bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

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
  // The person reads what happened in Portuguese, the engine's own text on
  // the line below it (the error box writes what it shows to the log).
  if (code == QLatin1String("23505") || lower.contains(QLatin1String("unique constraint failed")) ||
      lower.contains(QLatin1String("primary key must be unique")) || code == QLatin1String("1555") ||
      code == QLatin1String("2067"))
    throw EKeyViolation(QStringLiteral("Violação de chave.\n%1").arg(text));
  if (code == QLatin1String("55P03"))
    throw ELockTimeout(QStringLiteral("Registro em uso por outro usuário.\n%1").arg(text));
  if (code == QLatin1String("23502") || lower.contains(QLatin1String("not null constraint failed")))
    throw EDatabaseError(QStringLiteral("Campo obrigatório sem valor.\n%1").arg(text));
  if (code == QLatin1String("23503") || lower.contains(QLatin1String("foreign key constraint failed")))
    throw EForeignKeyViolation(QStringLiteral("Violação de integridade: registro relacionado a outra tabela.\n%1").arg(text));
  throw EDatabaseError(QStringLiteral("Erro no banco de dados.\n%1").arg(text));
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
  std::shared_ptr<void> extra;  // the lender's (Lease::Extra)
  quint64 schema = 0;           // SQLite: the schema cookie it was prepared under
  // The names of the values of its last run and, for each name of the
  // text, the place of its value among them: a run that gives the same
  // names in the same order (a loop over rows) binds by place at once.
  QStringList boundNames;
  std::vector<qsizetype> bindPlaces;
};

class Connection::StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}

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
    while (lru_.size() > capacity_) {
      index_.remove(lru_.back()->key);
      lru_.pop_back();
    }
  }

  void Clear() {
    index_.clear();
    lru_.clear();
  }

 private:
  size_t capacity_;
  std::list<std::unique_ptr<Statement>> lru_;  // most recently used first
  QHash<QString, std::list<std::unique_ptr<Statement>>::iterator> index_;
};

// ReadDirect's statements, one per text, finalized before the link closes
// and whenever the prepared statements are forgotten.
class Connection::DirectReads {
 public:
  struct Entry {
    sqlite3_stmt* st = nullptr;
    quint64 schema = 0;
    quint64 generation = 0;
    std::shared_ptr<void> extra;
  };
  ~DirectReads() { Clear(); }
  void Clear() {
    for (Entry& e : entries) sqlite3_finalize(e.st);
    entries.clear();
  }
  void Drop(const QString& text) {
    auto it = entries.find(text);
    if (it == entries.end()) return;
    sqlite3_finalize(it->st);
    entries.erase(it);
  }
  QHash<QString, Entry> entries;
};

Connection::Connection(QString databaseName)
    : databaseName_(std::move(databaseName)),
      statements_(std::make_unique<StatementCache>(64)),
      datasetStatements_(std::make_unique<StatementCache>(128)),
      direct_(std::make_unique<DirectReads>()) {
  qtName_ = QStringLiteral("dv_conn_%1").arg(g_counter.fetchAndAddRelaxed(1));
}

Connection::~Connection() {
  Close();
  if (g_default == this) g_default = nullptr;
}

Connection* Connection::Default() { return g_default; }

quint64 Connection::WriteEpoch() { return g_writeEpoch.load(std::memory_order_relaxed); }
void Connection::NoteWrite() { NoteTableWrite(QString()); }

quint64 TableWriteEpoch(const QString& table) {
  TableEpochs& e = Epochs();
  QMutexLocker lock(&e.mutex);
  return std::max(e.any, e.table.value(table, 0));
}

quint64 TableRowsEpoch(const QString& table) {
  TableEpochs& e = Epochs();
  QMutexLocker lock(&e.mutex);
  return std::max(e.rowsAny, e.rows.value(table, 0));
}

void NoteTableWrite(const QString& table) {
  const quint64 epoch = g_writeEpoch.fetch_add(1, std::memory_order_relaxed) + 1;
  TableEpochs& e = Epochs();
  QMutexLocker lock(&e.mutex);
  if (table.isEmpty()) {
    e.any = epoch;
    e.rowsAny = epoch;
  } else {
    e.table.insert(table, epoch);
    e.rows.insert(table, epoch);
  }
}

std::atomic<quint64> g_rowLocks{0};

void NoteRowLock() { g_rowLocks.fetch_add(1, std::memory_order_relaxed); }
quint64 RowLockCount() { return g_rowLocks.load(std::memory_order_relaxed); }

void NoteTransactionBoundary() {
  const quint64 epoch = g_writeEpoch.fetch_add(1, std::memory_order_relaxed) + 1;
  TableEpochs& e = Epochs();
  QMutexLocker lock(&e.mutex);
  e.any = epoch;
}

QString WrittenTable(const QString& sql) {
  const int n = sql.size();
  int i = 0;
  auto blanks = [&] {
    while (i < n && sql[i].isSpace()) ++i;
  };
  auto word = [&](QLatin1String w) {
    blanks();
    if (QStringView(sql).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0) return false;
    if (i + w.size() < n && IsIdentChar(sql[i + w.size()])) return false;
    i += w.size();
    return true;
  };
  if (word(QLatin1String("INSERT"))) {
    if (!word(QLatin1String("INTO"))) return QString();
  } else if (word(QLatin1String("DELETE"))) {
    if (!word(QLatin1String("FROM"))) return QString();
  } else if (!word(QLatin1String("UPDATE"))) {
    return QString();
  }
  blanks();
  const int start = i;
  while (i < n && IsIdentChar(sql[i])) ++i;
  if (i == start || (i < n && sql[i] == QLatin1Char('.'))) return QString();  // no name, or a schema-qualified one
  return sql.mid(start, i - start).toUpper();
}

// Notes a statement that locks rows, where the engine locks them one by one.
static void NoteIfRowLock(const Dialect* dialect, const QString& sql) {
  if (dialect && !dialect->RowLockSql().isEmpty() && sql.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive))
    NoteRowLock();
}

// Notes what a statement the connection runs may change.
static void NoteStatement(const QString& sql) {
  if (ChangesNothing(sql)) return;
  NoteTableWrite(WrittenTable(sql));
}
void Connection::SetDefault(Connection* c) { g_default = c; }

void Connection::Open(const ConnectionParams& params) {
  KeepHeapTop();
  Close();
  params_ = params;
  dialect_ = Dialect::For(params.engine);
  catalogue_ = std::make_unique<Catalogue>(*this);
  db_ = dialect_->AddDatabase(params, qtName_);
  if (!db_.isValid())
    throw EDatabaseError(QStringLiteral("O controlador do banco de dados não está instalado."));
  if (!db_.open()) {
    const QSqlError err = db_.lastError();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(qtName_);
    throw EDatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados.\n%1").arg(err.text().trimmed()));
  }
  dialect_->Prepare(*this);
  NoteWrite();
  frames_.clear();
  afterTransaction_.clear();
  ++generation_;
  ++lockEpoch_;
  if (AfterConnect) AfterConnect(*this);
}

void Connection::Close() {
  if (!db_.isValid()) return;
  NoteWrite();
  if (dialect_) dialect_->Release(*this);
  session_.clear();
  if (!frames_.empty()) db_.rollback();
  frames_.clear();
  // Records queued for the end of a transaction still go in when the
  // connection is reopened; a closed connection has nowhere to write them.
  afterTransaction_.clear();
  ++lockEpoch_;
  statements_->Clear();
  datasetStatements_->Clear();
  direct_->Clear();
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

TransactionTicket Connection::StartTransaction() {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  if (!frames_.empty()) throw EDatabaseError(QStringLiteral("Já existe uma transação ativa."));
  return Begin();
}

TransactionTicket Connection::StartReadSnapshot() {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  if (!frames_.empty()) throw EDatabaseError(QStringLiteral("Já existe uma transação ativa."));
  return BeginFrame(true);
}

TransactionTicket Connection::Begin() { return BeginFrame(false); }

TransactionTicket Connection::BeginFrame(bool snapshot) {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  // Rows read before a transaction or savepoint begins are read again
  // inside it (under the locks it takes); the rows themselves do not change.
  NoteTransactionBoundary();
  Frame f{++nextFrame_, QString()};
  if (frames_.empty()) {
    ++statementCount_;
    if (snapshot)
      dialect_->StartReadSnapshot(db_);
    else
      dialect_->StartTransaction(db_);
    ++lockEpoch_;
  } else {
    f.savepoint = QStringLiteral("DV_SP%1").arg(frames_.size());
    ExecSQL(QStringLiteral("SAVEPOINT ") + f.savepoint);
  }
  frames_.push_back(f);
  return TransactionTicket(f.id);
}

void Connection::Commit(const TransactionTicket& ticket) { EndFrame(ticket, true); }
void Connection::Rollback(const TransactionTicket& ticket) { EndFrame(ticket, false); }

void Connection::EndFrame(const TransactionTicket& ticket, bool commit) {
  auto it = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) { return f.id == ticket.id_; });
  if (it == frames_.end()) {
    // A rollback of work that already ended (the connection was closed or
    // reset) has nothing left to undo; a commit of it would report as
    // stored what was lost.
    if (!commit && (frames_.empty() || !ticket.Valid())) return;
    if (!commit) throw ETransactionOwner(QStringLiteral("Transação desfeita por quem não a iniciou."));
    if (frames_.empty() && ticket.Valid())
      throw EDatabaseError(QStringLiteral("A transação já foi encerrada; nada foi gravado."));
    throw ETransactionOwner(QStringLiteral("Transação confirmada por quem não a iniciou."));
  }
  if (commit && it + 1 != frames_.end())
    throw ETransactionOwner(QStringLiteral("Transação confirmada com trabalho aninhado ainda aberto."));
  const Frame f = *it;
  // Releasing a savepoint changes nothing stored; a rollback and the end of
  // the transaction (its locks go) may change what a reader must see.
  if (!commit)
    NoteWrite();
  else if (f.savepoint.isEmpty())
    NoteTransactionBoundary();
  // A rollback also ends whatever is still open inside the frame.
  frames_.erase(it, frames_.end());
  if (f.savepoint.isEmpty()) {
    ++lockEpoch_;
    ++statementCount_;
    if (commit) {
      if (!db_.commit()) {
        const QSqlError e = db_.lastError();
        // A refused commit leaves nothing open behind it.
        Ignora("Connection::EndFrame", "the commit's own failure is what the caller reports",
               [&] { db_.rollback(); });
        FinishOutermost();
        RaiseSqlError(e);
      }
    } else if (!db_.rollback()) {
      const QSqlError e = db_.lastError();
      FinishOutermost();
      RaiseSqlError(e);
    }
    FinishOutermost();
    return;
  }
  if (commit) {
    ExecSQL(QStringLiteral("RELEASE SAVEPOINT ") + f.savepoint);
  } else {
    ++lockEpoch_;
    ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT ") + f.savepoint);
    ExecSQL(QStringLiteral("RELEASE SAVEPOINT ") + f.savepoint);
  }
}

void Connection::FinishOutermost() {
  // Work queued for the end of the transaction runs outside it; what it
  // queues in turn runs after it.
  std::vector<std::function<void()>> fila;
  fila.swap(afterTransaction_);
  for (auto& fn : fila)
    Ignora("Connection::RunAfterTransaction", "a record kept apart from the transaction could not be written",
           [&] { fn(); });
}

void Connection::RunAfterTransaction(std::function<void()> fn) {
  if (frames_.empty()) {
    fn();
    return;
  }
  afterTransaction_.push_back(std::move(fn));
}

void Connection::InOwnTransaction(const std::function<void()>& fn) {
  Transaction t(*this);
  fn();
  t.Commit();
}

void Connection::Guarded(const std::function<void()>& fn) {
  if (frames_.empty()) {
    fn();
    return;
  }
  Transaction t(*this);
  fn();
  t.Commit();
}

ConnectionParams PostgresParamsFromText(const QString& texto) {
  ConnectionParams p;
  p.engine = Engine::PostgreSQL;
  for (const QString& item : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString k = item.section(QLatin1Char('='), 0, 0).trimmed();
    const QString v = item.section(QLatin1Char('='), 1).trimmed();
    if (k == QLatin1String("host")) p.host = v;
    else if (k == QLatin1String("port")) p.port = v.toInt();
    else if (k == QLatin1String("user")) p.user = v;
    else if (k == QLatin1String("dbname")) p.database = v;
    else if (k == QLatin1String("password")) p.password = v;
  }
  return p;
}

void Connection::RunUndone(const std::function<void()>& fn) {
  Transaction t(*this);
  fn();
  t.Rollback();
}

void Connection::SetSessionValue(const QString& name, const QString& value) {
  if (Connected()) dialect_->StoreSessionValue(*this, name, value);
  session_.insert(name.toUpper(), value);
}

QString Connection::SessionValue(const QString& name) const { return session_.value(name.toUpper()); }

Transaction::~Transaction() {
  if (!ticket_.Valid()) return;
  Ignora("Transaction", "the failure that left the work unended is what the caller reports",
         [&] { c_->Rollback(ticket_); });
}

ReadSnapshot::~ReadSnapshot() {
  if (!ticket_.Valid()) return;
  Ignora("ReadSnapshot", "the failure that ended the report early is what the caller reports",
         [&] { c_->Rollback(ticket_); });
}

void ReadSnapshot::Commit() {
  const TransactionTicket t = ticket_;
  ticket_ = TransactionTicket();
  if (t.Valid()) c_->Commit(t);
}

void Transaction::Commit() {
  const TransactionTicket t = ticket_;
  ticket_ = TransactionTicket();
  c_->Commit(t);
}

void Transaction::Rollback() {
  const TransactionTicket t = ticket_;
  ticket_ = TransactionTicket();
  c_->Rollback(t);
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

// For each name of the text, the place of its value among params: the
// first value given under the name, whatever its case (-1: none). A long
// list of values (one per note of a selection) is looked up by its
// case-folded name.
std::vector<qsizetype> BindPlaces(const ParsedSql& parsed, const QList<QPair<QString, BoundValue>>& params) {
  constexpr qsizetype kIndexFrom = 16;
  QHash<QString, qsizetype> index;
  if (params.size() >= kIndexFrom)
    for (qsizetype k = 0; k < params.size(); ++k) {
      const QString key = params[k].first.toCaseFolded();
      if (!index.contains(key)) index.insert(key, k);
    }
  std::vector<qsizetype> places(static_cast<size_t>(parsed.names.size()), -1);
  for (qsizetype i = 0; i < parsed.names.size(); ++i) {
    const QString& name = parsed.names[i];
    if (!index.isEmpty()) {
      places[static_cast<size_t>(i)] = index.value(name.toCaseFolded(), -1);
    } else {
      for (qsizetype k = 0; k < params.size(); ++k)
        if (params[k].first.compare(name, Qt::CaseInsensitive) == 0) {
          places[static_cast<size_t>(i)] = k;
          break;
        }
    }
  }
  return places;
}

bool SameNames(const QStringList& names, const QList<QPair<QString, BoundValue>>& params) {
  if (names.size() != params.size()) return false;
  for (qsizetype k = 0; k < params.size(); ++k)
    if (names[k] != params[k].first) return false;
  return true;
}

QStringList NamesOf(const QList<QPair<QString, BoundValue>>& params) {
  QStringList names;
  names.reserve(params.size());
  for (const auto& p : params) names << p.first;
  return names;
}

void BindAll(QSqlQuery& q, const Connection& c, const ParsedSql& parsed, const std::vector<qsizetype>& places,
             const QList<QPair<QString, BoundValue>>& params) {
  for (qsizetype i = 0; i < parsed.names.size(); ++i) {
    const qsizetype k = places[static_cast<size_t>(i)];
    if (k < 0) throw EDatabaseError(QStringLiteral("Parâmetro '%1' sem valor.").arg(parsed.names[i]));
    q.bindValue(static_cast<int>(i), c.ToDatabase(params[k].second));
  }
}

// A statement that changes the data model: prepared statements may refer to
// what it changes.
bool ChangesDataModel(const QString& sql) {
  static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  return ddl.match(sql).hasMatch();
}

}  // namespace

std::unique_ptr<Connection::Statement> Connection::Run(bool select, const QString& key, std::unique_ptr<Statement> st,
                                                       ParsedSql parsed,
                                                       const QList<QPair<QString, BoundValue>>& params) {
  ++statementCount_;
  NoteIfRowLock(dialect_.get(), st ? st->parsed.text : parsed.text);
  if (st) {
    if (!SameNames(st->boundNames, params)) {
      st->bindPlaces = BindPlaces(st->parsed, params);
      st->boundNames = NamesOf(params);
    }
    BindAll(*st->query, *this, st->parsed, st->bindPlaces, params);
    if (st->query->exec()) return st;
    // The cached statement failed: it is dropped and, when it may be stale,
    // run once more freshly prepared, so the caller sees what a fresh
    // statement gives. A PostgreSQL transaction refuses every statement
    // after an error, so there the first error stands.
    const QSqlError e = st->query->lastError();
    parsed = std::move(st->parsed);
    st.reset();
    if (!dialect_->StaleStatement(e) || (dialect_->ErrorSpoilsTransaction() && !frames_.empty())) RaiseSqlError(e);
  }
  auto q = std::make_unique<QSqlQuery>(db_);
  if (select) q->setForwardOnly(true);
  if (!q->prepare(parsed.text)) RaiseSqlError(q->lastError());
  std::vector<qsizetype> places = BindPlaces(parsed, params);
  BindAll(*q, *this, parsed, places, params);
  if (!q->exec()) RaiseSqlError(q->lastError());
  st = std::make_unique<Statement>();
  st->key = key;
  st->bindPlaces = std::move(places);
  st->boundNames = NamesOf(params);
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
  NoteStatement(sql);
  const QString key = QLatin1Char('E') + sql;
  std::unique_ptr<Statement> st = statements_->Take(key, generation_);
  ParsedSql parsed;
  if (!st) {
    parsed = ParseParameters(sql);
    if (parsed.names.isEmpty()) {  // nothing to bind: runs as it is
      if (ChangesDataModel(parsed.text)) {
        statements_->Clear();
        datasetStatements_->Clear();
        direct_->Clear();
      }
      QSqlQuery q(db_);
      ++statementCount_;
      if (!q.exec(parsed.text)) RaiseSqlError(q.lastError());
      return q.numRowsAffected();
    }
  }
  st = Run(false, key, std::move(st), std::move(parsed), params);
  const int n = st->query->numRowsAffected();
  Keep(std::move(st));
  return n;
}

void Connection::SelectFirstColumn(const QString& sql, const QList<QPair<QString, BoundValue>>& params,
                                   const std::function<bool(const QVariant&)>& take) {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  const QString key = QLatin1Char('S') + sql;
  std::unique_ptr<Statement> st = statements_->Take(key, generation_);
  ParsedSql parsed;
  if (!st) parsed = ParseParameters(sql);
  st = Run(true, key, std::move(st), std::move(parsed), params);
  while (st->query->next())
    if (!take(st->query->value(0))) break;
  Keep(std::move(st));
}

QVariant Connection::SelectValue(const QString& sql, const QList<QPair<QString, BoundValue>>& params) {
  QVariant v;
  SelectFirstColumn(sql, params, [&](const QVariant& valor) {
    v = valor;
    return false;
  });
  return v;
}

Connection::Lease::Lease(Connection* c, std::unique_ptr<Statement> st, std::unique_ptr<QSqlQuery> own)
    : c_(c), st_(std::move(st)), own_(std::move(own)) {}

Connection::Lease::Lease(Lease&& o) noexcept : c_(o.c_), st_(std::move(o.st_)), own_(std::move(o.own_)) {}

Connection::Lease::~Lease() {
  if (own_) own_->finish();
  if (!st_) return;
  st_->query->finish();
  if (st_->generation == c_->generation_ && c_->Connected()) c_->datasetStatements_->Put(std::move(st_));
}

QSqlQuery& Connection::Lease::Query() const { return own_ ? *own_ : *st_->query; }

std::shared_ptr<void>& Connection::Lease::Extra() {
  static thread_local std::shared_ptr<void> none;
  if (!st_) {
    none.reset();
    return none;
  }
  return st_->extra;
}

Connection::Lease Connection::RunPrepared(const QString& text, const std::function<void(QSqlQuery&)>& bind,
                                          const QString& context, bool write) {
  if (!Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  if (write)
    NoteStatement(text);
  else
    NoteIfRowLock(dialect_.get(), text);
  auto fresh = [&] {
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q->prepare(text)) RaiseSqlError(q->lastError(), context);
    return q;
  };
  ++statementCount_;
  if (ChangesDataModel(text)) {
    statements_->Clear();
    datasetStatements_->Clear();
    direct_->Clear();
    auto q = fresh();
    bind(*q);
    if (!q->exec()) RaiseSqlError(q->lastError(), context);
    return Lease(this, nullptr, std::move(q));
  }
  const QString key = QLatin1Char('D') + text;
  const quint64 schema = params_.engine == Engine::SQLite ? SqliteSchemaVersion(db_) : 0;
  std::unique_ptr<Statement> st = datasetStatements_->Take(key, generation_);
  if (st && st->schema != schema) st.reset();  // the data model changed under it
  if (st) {
    bind(*st->query);
    if (st->query->exec()) return Lease(this, std::move(st), nullptr);
    // As in Run: a kept statement that may be stale runs once more freshly
    // prepared, unless the failure spoilt the open PostgreSQL transaction.
    const QSqlError e = st->query->lastError();
    st.reset();
    if (!dialect_->StaleStatement(e) || (dialect_->ErrorSpoilsTransaction() && !frames_.empty()))
      RaiseSqlError(e, context);
  }
  st = std::make_unique<Statement>();
  st->key = key;
  st->generation = generation_;
  st->schema = schema;
  st->query = fresh();
  bind(*st->query);
  if (!st->query->exec()) RaiseSqlError(st->query->lastError(), context);
  return Lease(this, std::move(st), nullptr);
}

QVariantList Connection::SelectColumn(const QString& sql, const QList<QPair<QString, BoundValue>>& params) {
  QVariantList valores;
  SelectFirstColumn(sql, params, [&](const QVariant& valor) {
    valores.append(valor);
    return true;
  });
  return valores;
}

}  // namespace db

namespace db {

namespace {
namespace connectionLeitura {

// Whether the SQLite driver binds the value as NULL.
bool Nulo(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    default: return false;
  }
}

// Binds a value the way the SQLite driver binds it, so that a direct read
// compares what a usual read compares.
int Liga(sqlite3_stmt* st, int i, const QVariant& v) {
  if (Nulo(v)) return sqlite3_bind_null(st, i);
  switch (v.typeId()) {
    case QMetaType::QByteArray: {
      const QByteArray* ba = static_cast<const QByteArray*>(v.constData());
      return sqlite3_bind_blob(st, i, ba->constData(), static_cast<int>(ba->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(st, i, v.toInt());
    case QMetaType::Double: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::QDateTime: {
      const QString t = v.toDateTime().toString(Qt::ISODateWithMs);
      return sqlite3_bind_text16(st, i, t.utf16(), static_cast<int>(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
      const QString t = v.toTime().toString(u"hh:mm:ss.zzz");
      return sqlite3_bind_text16(st, i, t.utf16(), static_cast<int>(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    case QMetaType::QString: {
      const QString* t = static_cast<const QString*>(v.constData());
      return sqlite3_bind_text16(st, i, t->utf16(), static_cast<int>(t->size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default: {
      const QString t = v.toString();
      return sqlite3_bind_text16(st, i, t.utf16(), static_cast<int>(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
  }
}

// Leaves a statement ready for its next run: no open result, no values.
void Solta(sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

}  // namespace connectionLeitura
}  // namespace

// The statement of a text, prepared under the data model and link it is
// run on, with the values bound as the driver binds them; null (nothing
// bound) when SQLite refuses the text or the values do not match its marks.
// Only a text that has its caller's columns kept is read (needExtra).
sqlite3_stmt* Connection::DirectStatement(const QString& text, const QVariantList& values, bool needExtra,
                                          std::shared_ptr<void>* extra) {
  if (params_.engine != Engine::SQLite || !Connected()) return nullptr;
  sqlite3* h = SqliteLinkHandle(db_);
  if (!h) return nullptr;
  auto it = direct_->entries.find(text);
  if (needExtra && (it == direct_->entries.end() || !it->extra)) return nullptr;
  if (it == direct_->entries.end()) {
    // A program's own texts fill far fewer: past this, start over.
    if (direct_->entries.size() >= 512) direct_->Clear();
    it = direct_->entries.insert(text, DirectReads::Entry{});
    it->generation = generation_;
  }
  const quint64 schema = SqliteSchemaVersion(db_);
  if (it->schema != schema || it->generation != generation_) {
    if (needExtra) {
      // The columns kept were those of another data model.
      direct_->Drop(text);
      return nullptr;
    }
    sqlite3_finalize(it->st);
    it->st = nullptr;
    it->schema = schema;
    it->generation = generation_;
  }
  if (!it->st) {
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_prepare_v2(h, utf8.constData(), static_cast<int>(utf8.size()), &it->st, nullptr) != SQLITE_OK ||
        !it->st) {
      direct_->Drop(text);
      return nullptr;
    }
  }
  sqlite3_stmt* st = it->st;
  if (extra) *extra = it->extra;
  if (sqlite3_bind_parameter_count(st) != values.size()) return nullptr;
  for (int i = 0; i < values.size(); ++i)
    if (connectionLeitura::Liga(st, i + 1, values[i]) != SQLITE_OK) {
      connectionLeitura::Solta(st);
      return nullptr;
    }
  return st;
}

bool Connection::ReadDirect(const QString& text, const QVariantList& values,
                            const std::function<bool(sqlite3_stmt*, std::shared_ptr<void>&)>& read) {
  // The entry may move while read() runs: what it needs is taken out.
  std::shared_ptr<void> extra;
  sqlite3_stmt* st = DirectStatement(text, values, true, &extra);
  if (!st) return false;
  bool lido = false;
  try {
    lido = read(st, extra);
  } catch (...) {
    connectionLeitura::Solta(st);
    throw;
  }
  connectionLeitura::Solta(st);
  if (!lido) return false;
  ++statementCount_;
  NoteIfRowLock(dialect_.get(), text);
  return true;
}

int Connection::WriteDirect(const QString& text, const QVariantList& values, const QString& context) {
  sqlite3_stmt* st = DirectStatement(text, values, false, nullptr);
  if (!st) return -1;
  sqlite3* h = SqliteLinkHandle(db_);
  NoteStatement(text);
  ++statementCount_;
  const int rc = sqlite3_step(st);
  const int changed = sqlite3_changes(h);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    // The driver's own words for a failed step.
    const QSqlError err(QStringLiteral("Unable to fetch row"),
                        QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(h))), QSqlError::ConnectionError,
                        QString::number(rc));
    connectionLeitura::Solta(st);
    RaiseSqlError(err, context);
  }
  connectionLeitura::Solta(st);
  return changed;
}

void Connection::KeepDirect(const QString& text, std::shared_ptr<void> extra) {
  if (params_.engine != Engine::SQLite || !Connected()) return;
  // A program's own texts fill far fewer: past this, start over.
  if (direct_->entries.size() >= 512) direct_->Clear();
  DirectReads::Entry& e = direct_->entries[text];
  const quint64 schema = SqliteSchemaVersion(db_);
  if (e.st && (e.generation != generation_ || e.schema != schema)) {
    sqlite3_finalize(e.st);
    e.st = nullptr;
  }
  e.schema = schema;
  e.generation = generation_;
  e.extra = std::move(extra);
}

}  // namespace db

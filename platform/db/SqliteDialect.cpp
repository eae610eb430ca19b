// The embedded engine: a database file opened in this process through Qt's
// SQLite driver, reached directly through its handle where the driver has
// no call for what we need (our SQL functions, declared column types, the
// bulk insert's prepared statements).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <cstdlib>
#include <map>

#include "platform/Erros.h"
#include "platform/db/BulkWriter.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/os/PrivateFiles.h"

namespace db {

namespace {

// The connection each open link belongs to, for the SQL functions that read
// its session values.
QHash<sqlite3*, Connection*>& Owners() {
  static QHash<sqlite3*, Connection*> owners;
  return owners;
}

// The schema-cookie statement of each open link, prepared once and reset
// after every read (finalized when the connection lets the link go).
QHash<sqlite3*, sqlite3_stmt*>& SchemaCookieStatements() {
  static QHash<sqlite3*, sqlite3_stmt*> statements;
  return statements;
}

sqlite3* SqliteHandle(QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  const QVariant h = db.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.data());
}

sqlite3_stmt* StatementHandle(const QSqlQuery& q) {
  if (!q.result()) return nullptr;
  const QVariant h = q.result()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return nullptr;
  return *static_cast<sqlite3_stmt* const*>(h.data());
}

// DV_SESSAO(name): a session value of the connection, NULL when unset.
void SqlSessao(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Connection* c = Owners().value(sqlite3_context_db_handle(ctx));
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

// CODUSULOGADO(): the code of the user logged in on the connection (0: none).
void SqlCodUsuLogado(sqlite3_context* ctx, int, sqlite3_value**) {
  Connection* c = Owners().value(sqlite3_context_db_handle(ctx));
  sqlite3_result_int64(ctx, c ? c->SessionValue(QStringLiteral("CODUSU")).toLongLong() : 0);
}

// Gross-up factors of withheld taxes, read by the budget queries (the
// PostgreSQL versions come from the schema with the same rules).
// MULT_IMPOST_RETIDO_CAB(NUNOTA): VLRNOTA over the note's value with its
// withheld taxes; 1 without the note, 0 when either value is 0.
// MULT_IMPOST_RETIDO_FIN(NUFIN): the title's withheld taxes, 0 without them.
const char* const kSqlMultCab =
    "SELECT COALESCE((SELECT CASE WHEN COALESCE(CAB.VLRNOTA, 0) = 0 THEN 0 WHEN BRUTO.V = 0 THEN 0"
    " ELSE CAB.VLRNOTA * 1.0 / BRUTO.V END FROM TGFCAB CAB,"
    " (SELECT COALESCE(C.VLRNOTA, 0) + COALESCE(C.VLRINSS, 0) + COALESCE(C.VLRIRF, 0)"
    " + CASE WHEN C.ISSRETIDO = 'S' THEN COALESCE(C.VLRISS, 0) ELSE 0 END"
    " + COALESCE((SELECT SUM(IMN.VALOR) FROM TGFIMN IMN WHERE IMN.NUNOTA = C.NUNOTA AND IMN.TIPIMP = -1), 0) AS V"
    " FROM TGFCAB C WHERE C.NUNOTA = ?1) BRUTO WHERE CAB.NUNOTA = ?1), 1)";
const char* const kSqlMultFin =
    "SELECT COALESCE((SELECT SUM(IMF.VALOR) FROM TGFIMF IMF WHERE IMF.NUFIN = ?1 AND IMF.TIPIMP = -1), 0) * 1.0";

// Runs a one-value query on the function's own database (its parameters
// bound by `liga`) and answers its first column as a double.
template <typename Liga>
void SqlValorConsulta(sqlite3_context* ctx, const char* sql, Liga&& liga) {
  sqlite3* handle = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = liga(stmt);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW)
    sqlite3_result_double(ctx, sqlite3_column_double(stmt, 0));
  else
    sqlite3_result_error(ctx, sqlite3_errmsg(handle), -1);
  sqlite3_finalize(stmt);
}

// Runs one of the texts above for the function's integer argument.
void SqlValorUnico(sqlite3_context* ctx, int argc, sqlite3_value** argv, const char* sql) {
  if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  SqlValorConsulta(ctx, sql, [&](sqlite3_stmt* stmt) { return sqlite3_bind_int64(stmt, 1, sqlite3_value_int64(argv[0])); });
}
void SqlMultImpostRetidoCab(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SqlValorUnico(ctx, argc, argv, kSqlMultCab);
}
void SqlMultImpostRetidoFin(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SqlValorUnico(ctx, argc, argv, kSqlMultFin);
}

// Storage half-months (the PostgreSQL versions come from the schema with
// the same rules). GET_DATA_REFERENCIA(date): the reference date of a day,
// the 1st of its month up to the 15th, else the 16th (as 'yyyy-MM-dd').
// GET_DATA_COBRANCA(date, contract): the reference under which a deposit
// of that day is first charged: the reference of the day (the contract
// keeps no charging rule of its own). NULL stays NULL.
void SqlDataReferencia(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))).left(10);
  const QDate d = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) {
    sqlite3_result_null(ctx);
    return;
  }
  const QByteArray b = QDate(d.year(), d.month(), d.day() <= 15 ? 1 : 16).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
  sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}
// GET_NOTA_DEPOSITO(NUNOTA, SEQUENCIA): the deposit note (TIPMOV '1') of a
// note item: the note itself when it is one, else the deposit note its item
// is linked to; NULL when none.
void SqlNotaDeposito(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3* handle = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      handle,
      "SELECT CASE WHEN (SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = ?1) = '1' THEN ?1 ELSE"
      " (SELECT MIN(V.NUNOTAORIG) FROM TGFVAR V JOIN TGFCAB O ON O.NUNOTA = V.NUNOTAORIG"
      " WHERE V.NUNOTA = ?1 AND V.SEQUENCIA = ?2 AND O.TIPMOV = '1') END",
      -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 1, sqlite3_value_int64(argv[0]));
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, sqlite3_value_int64(argv[1]));
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
      sqlite3_result_null(ctx);
    else
      sqlite3_result_int64(ctx, sqlite3_column_int64(stmt, 0));
  } else {
    sqlite3_result_error(ctx, sqlite3_errmsg(handle), -1);
  }
  sqlite3_finalize(stmt);
}

// Functions the margin expressions call (the PostgreSQL versions come from
// the schema with the same rules).
// TVL_DEVOLUCAO(TIPMOV): -1 for a return ("D"), else 1, so that a value
// times it counts returns negatively.
void SqlTvlDevolucao(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const bool devolucao = argc >= 1 && sqlite3_value_type(argv[0]) != SQLITE_NULL &&
                         qstrcmp(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), "D") == 0;
  sqlite3_result_int(ctx, devolucao ? -1 : 1);
}
// TVL_GETTIMEZONE(): the offset of the database's local time from UTC as
// "-03:00" (the file database has no zone of its own: the machine's).
void SqlFusoHorario(sqlite3_context* ctx, int, sqlite3_value**) {
  const int segundos = QDateTime::currentDateTime().offsetFromUtc();
  const int minutos = std::abs(segundos) / 60;
  const QByteArray texto = QString::asprintf("%c%02d:%02d", segundos < 0 ? '-' : '+', minutos / 60, minutos % 60).toLatin1();
  sqlite3_result_text(ctx, texto.constData(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
}
// GET_INDICE_AJUSTE_NOTA(NUNOTA): the factor of a note in the reduced-rate
// summary of a Z reduction; no adjustment is kept, every note counts whole.
void SqlIndiceAjusteNota(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }
// TVL_getVlrREA(NUNOTA, SEQUENCIA, CODPROD, CODCFO, TEMREAICMS, item value,
// managerial ICMS): the ICMS amount of the item that counts as a cost. We
// keep no REA credit of our own, so the managerial ICMS the expression
// computed is the amount that counts, whatever the company's REA flag.
void SqlTvlGetVlrRea(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 7) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_value(ctx, argv[6]);
}

// ObtemCusto(CODPROD, by company, CODEMP, by location, CODLOCAL, by control,
// CONTROLE, DTNEG, cost type): the product's unit cost of the type (0 to 6,
// the TGFCUS columns CUSREP ... ENTRADACOMICMS) in its latest cost row not
// after the date's day, among the rows of the company, location and control
// where the flags ("S") ask for them; 0 without a row or for another type.
const char* const kColunasCusto[] = {"CUSREP",    "CUSGER",         "CUSVARIAVEL",   "CUSSEMICM",
                                     "CUSMEDICM", "ENTRADASEMICMS", "ENTRADACOMICMS"};
void SqlObtemCusto(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 9 || sqlite3_value_type(argv[8]) == SQLITE_NULL) {
    sqlite3_result_double(ctx, 0);
    return;
  }
  const sqlite3_int64 tipo = sqlite3_value_int64(argv[8]);
  if (tipo < 0 || tipo > 6) {
    sqlite3_result_double(ctx, 0);
    return;
  }
  const QByteArray sql =
      QByteArray("SELECT COALESCE((SELECT ") + kColunasCusto[tipo] +
      " FROM TGFCUS WHERE CODPROD = ?1 AND (COALESCE(?2, 'N') <> 'S' OR CODEMP = ?3)"
      " AND (COALESCE(?4, 'N') <> 'S' OR CODLOCAL = ?5) AND (COALESCE(?6, 'N') <> 'S' OR CONTROLE = ?7)"
      " AND DATE(DTATUAL) <= DATE(?8) ORDER BY DTATUAL DESC LIMIT 1), 0) * 1.0";
  SqlValorConsulta(ctx, sql.constData(), [&](sqlite3_stmt* stmt) {
    int rc = SQLITE_OK;
    for (int i = 0; i < 8 && rc == SQLITE_OK; ++i) rc = sqlite3_bind_value(stmt, i + 1, argv[i]);
    return rc;
  });
}

// UPPER(text) and LOWER(text) over every Unicode letter, one character at
// a time, as PostgreSQL folds them ("preço" and "PREÇO" meet); SQLite's own
// pair changes only the ASCII letters. NULL stays NULL; any other value is
// folded as its text, as SQLite's own functions do.
template <bool Maiuscula>
void SqlCaixa(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const char* texto = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int bytes = sqlite3_value_bytes(argv[0]);
  const QList<uint> letras = QString::fromUtf8(texto, bytes).toUcs4();
  QString saida;
  saida.reserve(letras.size());
  for (const uint c : letras) {
    const char32_t d = Maiuscula ? QChar::toUpper(c) : QChar::toLower(c);
    if (QChar::requiresSurrogates(d)) {
      saida += QChar(QChar::highSurrogate(d));
      saida += QChar(QChar::lowSurrogate(d));
    } else {
      saida += QChar(static_cast<char16_t>(d));
    }
  }
  const QByteArray b = saida.toUtf8();
  sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// LIKE as PostgreSQL reads it, so that a pattern finds the same rows on
// both engines: letters compare exactly (SQLite's own LIKE ignores the case
// of ASCII letters only, so "preço" met "Preço" but not "PREÇO"), "%" is any
// run of characters, "_" one character, and a backslash escapes the next
// character unless an ESCAPE character is given. Called as like(pattern, text[, escape]).
bool CasaPadrao(const QList<uint>& p, const QList<uint>& t, uint escape) {
  qsizetype pi = 0, ti = 0, voltaP = -1, voltaT = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      uint c = p[pi];
      if (c == '%') {
        voltaP = ++pi;
        voltaT = ti;
        continue;
      }
      const bool escapado = escape && c == escape && pi + 1 < p.size();
      if (escapado) c = p[pi + 1];
      if ((!escapado && c == '_') || c == t[ti]) {
        pi += escapado ? 2 : 1;
        ++ti;
        continue;
      }
    }
    if (voltaP < 0) return false;
    pi = voltaP;
    ti = ++voltaT;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

QList<uint> Letras(sqlite3_value* v) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)).toUcs4();
}

void SqlLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  uint escape = '\\';
  if (argc == 3) {
    const QList<uint> e = Letras(argv[2]);
    if (e.size() > 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = e.isEmpty() ? 0 : e[0];
  }
  sqlite3_result_int(ctx, CasaPadrao(Letras(argv[0]), Letras(argv[1]), escape) ? 1 : 0);
}

// Runs a PRAGMA and returns the first column of its answer ("" when none).
QString Pragma(QSqlDatabase& db, const QString& pragma) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA ") + pragma)) RaiseSqlError(q.lastError(), QStringLiteral("PRAGMA ") + pragma);
  return q.next() ? q.value(0).toString() : QString();
}

// ---- bulk insert: one INSERT prepared per set of columns written, bound directly ----

class SqliteBulkWriter : public BulkWriter {
 public:
  SqliteBulkWriter(Connection& c, const QString& table, const std::vector<BulkColumn>& columns)
      : connection_(c), table_(table), columns_(columns) {}
  ~SqliteBulkWriter() override { FinalizeAll(); }

  void Add(const std::vector<QVariant>& values, const std::vector<bool>& shape, qint64 number,
           qint64& failed) override {
    try {
      AddRow(values, shape);
    } catch (...) {
      failed = number;
      throw;
    }
  }
  void Flush(qint64&) override {}  // every row is written at once
  void Discard() override {}

 private:
  void FinalizeAll() {
    for (auto& [mask, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    lastStatement_ = nullptr;
  }

  [[noreturn]] void Raise(int rc) {
    const QString text = QString::fromUtf8(sqlite3_errmsg(lite_));
    RaiseSqlError(QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::StatementError,
                            QString::number(sqlite3_extended_errcode(lite_) ? sqlite3_extended_errcode(lite_) : rc)),
                  QStringLiteral("queInserir"));
  }

  sqlite3_stmt* Statement(const std::vector<bool>& shape) {
    if (lastStatement_ && lite_ && generation_ == connection_.Generation() && shape == lastShape_)
      return lastStatement_;
    if (!lite_ || generation_ != connection_.Generation()) {
      FinalizeAll();
      lite_ = SqliteHandle(connection_.Handle());
      generation_ = connection_.Generation();
      if (!lite_) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
    }
    auto found = statements_.find(shape);
    if (found != statements_.end()) {
      lastStatement_ = found->second;
      lastShape_ = shape;
      return found->second;
    }
    QString sql;
    const QString cols = BulkColumnList(columns_, shape);
    if (cols.isEmpty()) {
      sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_);
    } else {
      QStringList marks;
      for (bool b : shape)
        if (b) marks << QStringLiteral("?");
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, cols, marks.join(QLatin1String(", ")));
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(lite_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) Raise(rc);
    statements_.emplace(shape, stmt);
    lastStatement_ = stmt;
    lastShape_ = shape;
    return stmt;
  }

  // A buffer per column for the texts bound to a row, at least `size` bytes.
  QByteArray& Buffer(size_t column, qsizetype size) {
    if (buffers_.size() < columns_.size()) buffers_.resize(columns_.size());
    QByteArray& b = buffers_[column];
    if (b.size() < size) b.resize(std::max<qsizetype>(size, 64));
    return b;
  }

  void AddRow(const std::vector<QVariant>& values, const std::vector<bool>& shape) {
    sqlite3_stmt* stmt = Statement(shape);
    int k = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
      if (!shape[i]) continue;
      ++k;
      const QVariant& v = values[i];
      const int t = v.isValid() && !v.isNull() ? v.typeId() : QMetaType::UnknownType;
      int rc = SQLITE_OK;
      switch (t) {
        case QMetaType::UnknownType: rc = sqlite3_bind_null(stmt, k); break;
        case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt, k, *static_cast<const qlonglong*>(v.constData())); break;
        case QMetaType::Double: rc = sqlite3_bind_double(stmt, k, *static_cast<const double*>(v.constData())); break;
        case QMetaType::QDateTime: {
          // ISO text written straight into the column's buffer, which stays
          // as it is until the statement has run.
          QByteArray& b = Buffer(i, 32);
          const int n = IsoBytes(*static_cast<const QDateTime*>(v.constData()), IsoKind(columns_[i].type), b.data());
          rc = sqlite3_bind_text(stmt, k, b.constData(), n, SQLITE_STATIC);
          break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(stmt, k, v.toLongLong()); break;
        case QMetaType::Float: rc = sqlite3_bind_double(stmt, k, v.toDouble()); break;
        case QMetaType::QByteArray: {
          const QByteArray b = v.toByteArray();
          rc = sqlite3_bind_blob(stmt, k, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
          break;
        }
        case QMetaType::QString: {
          // UTF-8, as the database keeps it: plain ASCII is copied as it is
          // into the column's buffer.
          const QString& s = *static_cast<const QString*>(v.constData());
          const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
          const qsizetype n = s.size();
          QByteArray& b = Buffer(i, n);
          qsizetype j = 0;
          while (j < n && p[j] < 0x80) {
            b.data()[j] = static_cast<char>(p[j]);
            ++j;
          }
          if (j < n) b = s.toUtf8();
          rc = sqlite3_bind_text(stmt, k, b.constData(), static_cast<int>(j < n ? b.size() : n), SQLITE_STATIC);
          break;
        }
        default: {
          if (t == QMetaType::Bool && !IsTextType(columns_[i].type)) {
            rc = sqlite3_bind_int64(stmt, k, v.toBool() ? 1 : 0);
            break;
          }
          const QString s = BulkInsert::DatabaseText(v, columns_[i].type);
          rc = sqlite3_bind_text16(stmt, k, s.utf16(), static_cast<int>(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        }
      }
      if (rc != SQLITE_OK) Raise(rc);
    }
    // Every parameter is bound again for each row: no clearing between rows.
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) Raise(rc);
  }

  Connection& connection_;
  QString table_;
  std::vector<BulkColumn> columns_;
  sqlite3* lite_ = nullptr;
  quint64 generation_ = 0;
  std::map<std::vector<bool>, sqlite3_stmt*> statements_;
  sqlite3_stmt* lastStatement_ = nullptr;
  std::vector<bool> lastShape_;
  std::vector<QByteArray> buffers_;
};

// ---- the dialect ----

class SqliteDialect : public Dialect {
 public:
  Engine GetEngine() const override { return Engine::SQLite; }

  QSqlDatabase AddDatabase(const ConnectionParams& params, const QString& qtName) const override {
    // A new database file is the user's alone (it holds the password
    // digests); SQLite gives its journals the same mode.
    if (params.database != QLatin1String(":memory:") && !params.database.startsWith(QLatin1String("file:")))
      os::CreatePrivateFile(params.database);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
    db.setDatabaseName(params.database);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    return db;
  }

  void Prepare(Connection& c) const override {
    QSqlDatabase& db = c.Handle();
    // The write-ahead log lets readers go on while another connection
    // writes, and NORMAL syncs it at checkpoints only. A database that keeps
    // its own journal instead (in memory, on a file system without shared
    // memory) works the same, only with coarser locks.
    Ignora("SQLite: PRAGMA journal_mode", "o banco segue com o diário que tem: bloqueios mais largos, mesmos dados", [&] {
      const QString mode = Pragma(db, QStringLiteral("journal_mode=WAL")).toLower();
      if (mode != QLatin1String("wal") && mode != QLatin1String("memory"))
        throw EDatabaseError(QStringLiteral("O banco de dados ficou no modo de diário %1.").arg(mode));
    });
    Ignora("SQLite: PRAGMA synchronous", "o banco segue gravando o diário a cada transação: mais lento, mesmos dados",
           [&] { Pragma(db, QStringLiteral("synchronous=NORMAL")); });
    InstallFunctions(c);
  }

  void Release(Connection& c) const override {
    if (sqlite3* h = SqliteHandle(c.Handle())) {
      Owners().remove(h);
      if (sqlite3_stmt* st = SchemaCookieStatements().take(h)) sqlite3_finalize(st);
    }
  }

  void StartTransaction(QSqlDatabase& db) const override {
    // Take the write lock at once: a transaction that reads and then writes
    // could otherwise fail half-way when another connection wrote meanwhile.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) RaiseSqlError(q.lastError());
  }

  void StartReadSnapshot(QSqlDatabase& db) const override {
    // A deferred transaction: its first read takes the snapshot (the
    // write-ahead log lets other connections write beside it) and a write
    // inside it takes the write lock then.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN DEFERRED"))) RaiseSqlError(q.lastError());
  }

  // The embedded engine runs in this process.
  qint64 SessionProcessId(Connection&) const override { return QCoreApplication::applicationPid(); }

  bool StaleStatement(const QSqlError& e) const override {
    // A generic error or a schema change.
    const int primary = e.nativeErrorCode().toInt() & 0xff;
    return primary == SQLITE_ERROR || primary == SQLITE_SCHEMA;
  }
  bool ErrorSpoilsTransaction() const override { return false; }

  // BEGIN IMMEDIATE already holds the write lock for the whole transaction.
  QString RowLockSql() const override { return QString(); }
  // Dates are texts here, and a row may hold one written in another form
  // ("T" between date and time, milliseconds or none): the same moment
  // within a millisecond matches.
  QString SameValueSql(const QString& column, const QString& mark, FieldType type) const override {
    if (type != FieldType::Date && type != FieldType::DateTime && type != FieldType::Time)
      return Dialect::SameValueSql(column, mark, type);
    return QStringLiteral("(%1 = %2 OR ABS(julianday(%1) - julianday(%2)) < 0.0000000116)").arg(column, mark);
  }
  QString ServerDateTimeSql() const override {
    // The embedded database's server is this machine: its local clock.
    return QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') AS DATAHORA");
  }

  qint64 NextSequenceValue(Connection& c, const QString& sequence) const override {
    CheckSequenceName(sequence);
    c.ExecSQL(QStringLiteral("INSERT INTO DVSEQUENCIA (NOME, VALOR) SELECT :NOME, 0 WHERE NOT EXISTS "
                             "(SELECT 1 FROM DVSEQUENCIA WHERE NOME = :NOME)"),
              {{QStringLiteral("NOME"), {sequence.toUpper(), FieldType::String}}});
    return c.SelectValue(QStringLiteral("UPDATE DVSEQUENCIA SET VALOR = VALOR + 1 WHERE NOME = :NOME RETURNING VALOR"),
                         {{QStringLiteral("NOME"), {sequence.toUpper(), FieldType::String}}})
        .toLongLong();
  }

  bool AppliesSchemaFile(const QString& name) const override { return !name.endsWith(QLatin1String(".pg.sql")); }
  QString SchemaStatement(const QString& statement) const override { return statement; }

  QString TablesSql() const override {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  }

  QString TriggersSql() const override {
    // Names starting with T in either case (LIKE compares letters exactly).
    return QStringLiteral(
        "SELECT name AS NAME FROM sqlite_master WHERE type = 'trigger' AND UPPER(name) LIKE 'T%' ORDER BY name");
  }

  QString EngineVersionSql() const override { return QStringLiteral("SELECT sqlite_version() AS VERSAO"); }

  TableShape ReadTable(QSqlDatabase& db, const QString& table) const override {
    TableShape shape;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
    q.addBindValue(table);
    if (!q.exec()) RaiseSqlError(q.lastError());
    std::map<int, QString> key;  // by position in the key, not in the table
    while (q.next()) {
      ColumnInfo c;
      c.position = q.value(0).toInt() + 1;
      c.name = q.value(1).toString().toUpper();
      const QString declared = q.value(2).toString();
      c.typeClass = ClassOfDeclaredType(declared, &c.size, &c.precision, &c.scale);
      static const QRegularExpression strip(QStringLiteral("\\s*\\(.*$"));
      c.typeName = QString(declared).remove(strip).toUpper().simplified();
      c.nullable = q.value(3).toInt() == 0;
      c.defaultText = q.value(4).isNull() ? QString() : q.value(4).toString();
      const int pk = q.value(5).toInt();
      c.primaryKey = pk > 0;
      if (c.primaryKey) {
        c.nullable = false;
        key[pk] = c.name;
      }
      shape.columns.push_back(c);
    }
    for (const auto& [position, name] : key) shape.key << name;
    return shape;
  }

  ResultColumnType ResultColumn(const QSqlQuery& q, const QSqlRecord&, int i) const override {
    ResultColumnType r;
    sqlite3_stmt* stmt = StatementHandle(q);
    const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
    if (!decl) return r;  // an expression: no declared type
    const QString d = QString::fromUtf8(decl);
    const TypeClass tc = ClassOfDeclaredType(d, &r.size, &r.precision, &r.scale);
    static const QRegularExpression strip(QStringLiteral("\\s*\\(.*$"));
    r.type = FieldTypeOfColumn(tc, QString(d).remove(strip).toUpper().simplified());
    return r;
  }

  std::unique_ptr<BulkWriter> NewBulkWriter(Connection& c, const QString& table, const std::vector<BulkColumn>& columns,
                                            int) const override {
    return std::make_unique<SqliteBulkWriter>(c, table, columns);
  }

 private:
  // Our SQL functions, made known to the link (PostgreSQL gets them from the
  // schema files).
  static void InstallFunctions(Connection& c) {
    sqlite3* handle = SqliteHandle(c.Handle());
    if (!handle) return;
    Owners().insert(handle, &c);
    auto check = [&](int rc, const char* name) {
      if (rc != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Não foi possível criar a função %1 no banco de dados: %2")
                                 .arg(QString::fromLatin1(name), QString::fromUtf8(sqlite3_errmsg(handle))));
    };
    check(sqlite3_create_function_v2(handle, "DV_SESSAO", 1, SQLITE_UTF8, nullptr, SqlSessao, nullptr, nullptr, nullptr),
          "DV_SESSAO");
    check(sqlite3_create_function_v2(handle, "CODUSULOGADO", 0, SQLITE_UTF8, nullptr, SqlCodUsuLogado, nullptr, nullptr,
                                     nullptr),
          "CODUSULOGADO");
    check(sqlite3_create_function_v2(handle, "MULT_IMPOST_RETIDO_CAB", 1, SQLITE_UTF8, nullptr, SqlMultImpostRetidoCab,
                                     nullptr, nullptr, nullptr),
          "MULT_IMPOST_RETIDO_CAB");
    check(sqlite3_create_function_v2(handle, "MULT_IMPOST_RETIDO_FIN", 1, SQLITE_UTF8, nullptr, SqlMultImpostRetidoFin,
                                     nullptr, nullptr, nullptr),
          "MULT_IMPOST_RETIDO_FIN");
    check(sqlite3_create_function_v2(handle, "TVL_DEVOLUCAO", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     SqlTvlDevolucao, nullptr, nullptr, nullptr),
          "TVL_DEVOLUCAO");
    check(sqlite3_create_function_v2(handle, "TVL_GETTIMEZONE", 0, SQLITE_UTF8, nullptr, SqlFusoHorario, nullptr,
                                     nullptr, nullptr),
          "TVL_GETTIMEZONE");
    check(sqlite3_create_function_v2(handle, "GET_INDICE_AJUSTE_NOTA", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     SqlIndiceAjusteNota, nullptr, nullptr, nullptr),
          "GET_INDICE_AJUSTE_NOTA");
    check(sqlite3_create_function_v2(handle, "GET_DATA_REFERENCIA", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     SqlDataReferencia, nullptr, nullptr, nullptr),
          "GET_DATA_REFERENCIA");
    check(sqlite3_create_function_v2(handle, "GET_DATA_COBRANCA", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     SqlDataReferencia, nullptr, nullptr, nullptr),
          "GET_DATA_COBRANCA");
    check(sqlite3_create_function_v2(handle, "GET_NOTA_DEPOSITO", 2, SQLITE_UTF8, nullptr, SqlNotaDeposito, nullptr,
                                     nullptr, nullptr),
          "GET_NOTA_DEPOSITO");
    check(sqlite3_create_function_v2(handle, "UPPER", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlCaixa<true>,
                                     nullptr, nullptr, nullptr),
          "UPPER");
    check(sqlite3_create_function_v2(handle, "LOWER", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlCaixa<false>,
                                     nullptr, nullptr, nullptr),
          "LOWER");
    for (const int n : {2, 3})
      check(sqlite3_create_function_v2(handle, "LIKE", n, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlLike, nullptr,
                                       nullptr, nullptr),
            "LIKE");
    check(sqlite3_create_function_v2(handle, "TVL_getVlrREA", 7, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     SqlTvlGetVlrRea, nullptr, nullptr, nullptr),
          "TVL_getVlrREA");
    check(sqlite3_create_function_v2(handle, "ObtemCusto", 9, SQLITE_UTF8, nullptr, SqlObtemCusto, nullptr, nullptr,
                                     nullptr),
          "ObtemCusto");
  }
};

}  // namespace

std::unique_ptr<Dialect> NewSqliteDialect() { return std::make_unique<SqliteDialect>(); }

// The schema cookie of the link's main database (PRAGMA schema_version):
// it changes whenever any connection changes the data model, so a statement
// prepared under another cookie is prepared again before it runs (the Qt
// driver does not survive SQLite preparing it again by itself with another
// set of columns). 0 when the link is not SQLite.
// The SQLite link of a connection, null on another engine.
sqlite3* SqliteLinkHandle(QSqlDatabase& db) { return SqliteHandle(db); }

quint64 SqliteSchemaVersion(QSqlDatabase& db) {
  sqlite3* h = SqliteHandle(db);
  if (!h) return 0;
  sqlite3_stmt*& st = SchemaCookieStatements()[h];
  if (!st && sqlite3_prepare_v2(h, "PRAGMA schema_version", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    st = nullptr;
    SchemaCookieStatements().remove(h);
    return 0;
  }
  quint64 v = 0;
  if (sqlite3_step(st) == SQLITE_ROW) v = static_cast<quint64>(sqlite3_column_int64(st, 0));
  sqlite3_reset(st);
  return v;
}

}  // namespace db

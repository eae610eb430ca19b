#include "platform/db/BulkInsert.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <charconv>
#include <map>

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

namespace db {

namespace {

template <typename T>
T DriverHandle(Connection& c, const char* typeName) {
  QSqlDatabase& db = c.Handle();
  if (!db.isValid() || !db.driver()) return nullptr;
  const QVariant h = db.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), typeName) != 0) return nullptr;
  return *static_cast<T const*>(h.data());
}

// The ISO text of a date, a time or both ("yyyy-MM-dd", "HH:mm:ss",
// "yyyy-MM-dd HH:mm:ss[.zzz]"), written as bytes without a locale; answers
// its length. The buffer takes at least 24 bytes.
int IsoBytes(const QDateTime& dt, FieldType type, char* out) {
  int n = 0;
  auto put = [&](int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[n + i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    n += width;
  };
  const QDate d = dt.date();
  const QTime t = dt.time();
  if (type != FieldType::Time) {
    put(d.year(), 4);
    out[n++] = '-';
    put(d.month(), 2);
    out[n++] = '-';
    put(d.day(), 2);
    if (type == FieldType::Date) return n;
    out[n++] = ' ';
  }
  put(t.hour(), 2);
  out[n++] = ':';
  put(t.minute(), 2);
  out[n++] = ':';
  put(t.second(), 2);
  if (type != FieldType::Time && t.msec()) {
    out[n++] = '.';
    put(t.msec(), 3);
  }
  return n;
}

FieldType IsoKind(FieldType type) {
  return type == FieldType::Date || type == FieldType::Time ? type : FieldType::DateTime;
}

QString IsoText(const QDateTime& dt, FieldType type) {
  char buf[32];
  return QString::fromLatin1(buf, IsoBytes(dt, IsoKind(type), buf));
}

QDateTime AsDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    default: return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
  }
}

bool IsDateVariant(int t) { return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime; }

}  // namespace

QString BulkInsert::DatabaseText(const QVariant& v, FieldType type, bool* isNull) {
  if (isNull) *isNull = false;
  if (!v.isValid() || v.isNull()) {
    if (isNull) *isNull = true;
    return QString();
  }
  const int t = v.typeId();
  if (IsDateVariant(t)) return IsoText(AsDateTime(v), type);
  if (t == QMetaType::Bool) {
    if (IsTextType(type)) return v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  }
  if (t == QMetaType::Double || t == QMetaType::Float)
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
  return v.toString();
}

struct BulkInsert::Impl {
  Connection& connection;
  QString table;
  std::vector<BulkColumn> columns;
  int maxBuffered;
  Engine engine;

  // SQLite: one prepared statement per set of columns written.
  sqlite3* lite = nullptr;
  quint64 generation = 0;
  std::map<std::vector<bool>, sqlite3_stmt*> statements;

  // PostgreSQL: the rows of the open block, in COPY's text form.
  PGconn* pg = nullptr;
  std::vector<bool> blockColumns;
  QByteArray block;
  std::vector<qint64> blockNumbers;

  Impl(Connection& c, const QString& t, std::vector<BulkColumn> cols, int max)
      : connection(c), table(t), columns(std::move(cols)), maxBuffered(std::max(1, max)), engine(c.GetEngine()) {}

  ~Impl() { FinalizeAll(); }

  void FinalizeAll() {
    for (auto& [mask, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
    lastStatement = nullptr;
  }

  // The columns a row writes; kept between rows, as most rows write the same.
  std::vector<bool> shape;
  void Shape(const std::vector<QVariant>& values, const std::vector<bool>& assigned) {
    shape.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      const bool hasValue = i < values.size() && values[i].isValid() && !values[i].isNull();
      shape[i] = hasValue || (i < assigned.size() && assigned[i]);
    }
  }
  sqlite3_stmt* lastStatement = nullptr;
  std::vector<bool> lastShape;

  QString ColumnList(const std::vector<bool>& shape) const {
    QStringList names;
    for (size_t i = 0; i < shape.size(); ++i)
      if (shape[i]) names << columns[i].name;
    return names.join(QLatin1String(", "));
  }

  // ---- SQLite ----

  [[noreturn]] void RaiseLite(int rc) {
    const QString text = QString::fromUtf8(sqlite3_errmsg(lite));
    RaiseSqlError(QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::StatementError,
                            QString::number(sqlite3_extended_errcode(lite) ? sqlite3_extended_errcode(lite) : rc)),
                  QStringLiteral("queInserir"));
  }

  sqlite3_stmt* Statement(const std::vector<bool>& shape) {
    if (lastStatement && lite && generation == connection.Generation() && shape == lastShape) return lastStatement;
    if (!lite || generation != connection.Generation()) {
      FinalizeAll();
      lite = DriverHandle<sqlite3*>(connection, "sqlite3*");
      generation = connection.Generation();
      if (!lite) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
    }
    auto found = statements.find(shape);
    if (found != statements.end()) {
      lastStatement = found->second;
      lastShape = shape;
      return found->second;
    }
    QString sql;
    const QString cols = ColumnList(shape);
    if (cols.isEmpty()) {
      sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    } else {
      QStringList marks;
      for (bool b : shape)
        if (b) marks << QStringLiteral("?");
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols, marks.join(QLatin1String(", ")));
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(lite, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) RaiseLite(rc);
    statements.emplace(shape, stmt);
    lastStatement = stmt;
    lastShape = shape;
    return stmt;
  }

  // A buffer per column for the texts bound to a row, at least `size` bytes.
  std::vector<QByteArray> buffers;
  QByteArray& Buffer(size_t column, qsizetype size) {
    if (buffers.size() < columns.size()) buffers.resize(columns.size());
    QByteArray& b = buffers[column];
    if (b.size() < size) b.resize(std::max<qsizetype>(size, 64));
    return b;
  }

  void AddLite(const std::vector<QVariant>& values) {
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
          const int n = IsoBytes(*static_cast<const QDateTime*>(v.constData()), IsoKind(columns[i].type), b.data());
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
          if (t == QMetaType::Bool && !IsTextType(columns[i].type)) {
            rc = sqlite3_bind_int64(stmt, k, v.toBool() ? 1 : 0);
            break;
          }
          const QString s = DatabaseText(v, columns[i].type);
          rc = sqlite3_bind_text16(stmt, k, s.utf16(), static_cast<int>(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        }
      }
      if (rc != SQLITE_OK) RaiseLite(rc);
    }
    // Every parameter is bound again for each row: no clearing between rows.
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) RaiseLite(rc);
  }

  // ---- PostgreSQL ----

  // A text in COPY's text form: UTF-8, with backslash, tab and line ends escaped.
  static void Escape(QByteArray& out, const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = p[i];
      if (c >= 0x80) {
        // Runs of other characters go through the UTF-8 encoder at once.
        qsizetype j = i;
        while (j < n && p[j] >= 0x80) ++j;
        out.append(QStringView(p + i, j - i).toUtf8());
        i = j - 1;
        continue;
      }
      switch (c) {
        case '\\': out.append("\\\\", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        default: out.append(static_cast<char>(c));
      }
    }
  }

  void AppendValue(const QVariant& v, FieldType type) {
    const int t = v.isValid() && !v.isNull() ? v.typeId() : QMetaType::UnknownType;
    char buf[40];
    switch (t) {
      case QMetaType::UnknownType: block.append("\\N", 2); return;
      case QMetaType::LongLong: {
        const auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const qlonglong*>(v.constData()));
        block.append(buf, r.ptr - buf);
        return;
      }
      case QMetaType::Double: {
        const auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const double*>(v.constData()));
        block.append(buf, r.ptr - buf);
        return;
      }
      case QMetaType::QDateTime:
        block.append(buf, IsoBytes(*static_cast<const QDateTime*>(v.constData()), IsoKind(type), buf));
        return;
      case QMetaType::QString: Escape(block, *static_cast<const QString*>(v.constData())); return;
      default: Escape(block, DatabaseText(v, type));
    }
  }

  void AddPg(const std::vector<QVariant>& values, qint64 number) {
    if (!blockNumbers.empty() && shape != blockColumns) Send();
    blockColumns = shape;
    bool first = true;
    for (size_t i = 0; i < shape.size(); ++i) {
      if (!shape[i]) continue;
      if (!first) block.append('\t');
      first = false;
      AppendValue(values[i], columns[i].type);
    }
    block.append('\n');
    blockNumbers.push_back(number);
    if (static_cast<int>(blockNumbers.size()) >= maxBuffered) Send();
  }

  [[noreturn]] void RaisePg(PGresult* res, qint64& failed) {
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(pg)).trimmed();
    const QString code = QString::fromLatin1(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : "");
    const char* context = res ? PQresultErrorField(res, PG_DIAG_CONTEXT) : nullptr;
    if (context) {
      static const QRegularExpression line(QStringLiteral("line (\\d+)"));
      const QRegularExpressionMatch m = line.match(QString::fromUtf8(context));
      const qsizetype k = m.hasMatch() ? m.captured(1).toLongLong() - 1 : -1;
      if (k >= 0 && k < static_cast<qsizetype>(blockNumbers.size())) failed = blockNumbers[k];
      // The copy's own position means nothing to the person: the caller
      // names the row by its number.
      const int at = text.indexOf(QLatin1String("\nCONTEXT:"));
      if (at >= 0) text.truncate(at);
    }
    if (res) PQclear(res);
    Drop();
    RaiseSqlError(QSqlError(QStringLiteral("Unable to copy rows"), text, QSqlError::StatementError, code),
                  QStringLiteral("queInserir"));
  }

  void Drop() {
    block.clear();
    blockNumbers.clear();
  }

  qint64* failedOut = nullptr;

  void Send() {
    if (blockNumbers.empty()) return;
    pg = DriverHandle<PGconn*>(connection, "pg_conn*");
    if (!pg) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, ColumnList(blockColumns));
    PGresult* res = PQexec(pg, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) RaisePg(res, *failedOut);
    PQclear(res);
    int rc = PQputCopyData(pg, block.constData(), static_cast<int>(block.size()));
    rc = rc == 1 ? PQputCopyEnd(pg, nullptr) : PQputCopyEnd(pg, "falha ao enviar as linhas");
    if (rc != 1) RaisePg(nullptr, *failedOut);
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(pg)) {
      if (last) PQclear(last);
      last = r;
    }
    if (!last || PQresultStatus(last) != PGRES_COMMAND_OK) RaisePg(last, *failedOut);
    PQclear(last);
    Drop();
  }
};

BulkInsert::BulkInsert(Connection& connection, const QString& table, std::vector<BulkColumn> columns, int maxBuffered)
    : impl_(std::make_unique<Impl>(connection, table, std::move(columns), maxBuffered)) {
  impl_->failedOut = &failedNumber_;
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::Add(const std::vector<QVariant>& values, const std::vector<bool>& assigned, qint64 number) {
  failedNumber_ = -1;
  impl_->Shape(values, assigned);
  if (impl_->engine == Engine::SQLite) {
    try {
      impl_->AddLite(values);
    } catch (...) {
      failedNumber_ = number;
      throw;
    }
    return;
  }
  impl_->AddPg(values, number);
}

void BulkInsert::Flush() {
  failedNumber_ = -1;
  if (impl_->engine == Engine::PostgreSQL) impl_->Send();
}

void BulkInsert::Discard() { impl_->Drop(); }

int BulkInsert::Buffered() const { return static_cast<int>(impl_->blockNumbers.size()); }

}  // namespace db

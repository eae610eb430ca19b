// The server engine: PostgreSQL through Qt's driver, and through the
// driver's own libpq link for COPY, which the driver has no call for.
#include <libpq-fe.h>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <charconv>

#include "platform/Erros.h"
#include "platform/db/BulkWriter.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"

namespace db {

namespace {

// Type ids of the server's catalogue (pg_type) that Qt reports as plain integers.
constexpr int kInt2 = 21;
constexpr int kInt8 = 20;

PGconn* PgHandle(QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  const QVariant h = db.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "pg_conn*") != 0) return nullptr;
  return *static_cast<PGconn* const*>(h.data());
}

// PostgreSQL writes a literal default with a cast ('N'::bpchar); the data
// model's files wrote the literal alone, and that is what callers get.
QString PlainDefault(const QString& d) {
  static const QRegularExpression cast(QStringLiteral("^('(?:[^']|'')*'|-?[0-9.]+)::[a-z ]+$"));
  static const QRegularExpression paren(QStringLiteral("^\\((-?[0-9.]+)\\)::[a-z ]+$"));
  auto m = cast.match(d);
  if (m.hasMatch()) return m.captured(1);
  m = paren.match(d);
  if (m.hasMatch()) return m.captured(1);
  return d;
}

// ---- bulk insert: rows sent with COPY ... FROM STDIN, in blocks ----

class PgBulkWriter : public BulkWriter {
 public:
  PgBulkWriter(Connection& c, const QString& table, const std::vector<BulkColumn>& columns, int maxBuffered)
      : connection_(c), table_(table), columns_(columns), maxBuffered_(maxBuffered) {}

  void Add(const std::vector<QVariant>& values, const std::vector<bool>& shape, qint64 number,
           qint64& failed) override {
    if (!blockNumbers_.empty() && shape != blockColumns_) Send(failed);
    blockColumns_ = shape;
    bool first = true;
    for (size_t i = 0; i < shape.size(); ++i) {
      if (!shape[i]) continue;
      if (!first) block_.append('\t');
      first = false;
      AppendValue(values[i], columns_[i].type);
    }
    block_.append('\n');
    blockNumbers_.push_back(number);
    if (static_cast<int>(blockNumbers_.size()) >= maxBuffered_) Send(failed);
  }
  void Flush(qint64& failed) override { Send(failed); }
  void Discard() override {
    block_.clear();
    blockNumbers_.clear();
  }

 private:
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
      case QMetaType::UnknownType: block_.append("\\N", 2); return;
      case QMetaType::LongLong: {
        const auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const qlonglong*>(v.constData()));
        block_.append(buf, r.ptr - buf);
        return;
      }
      case QMetaType::Double: {
        const auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const double*>(v.constData()));
        block_.append(buf, r.ptr - buf);
        return;
      }
      case QMetaType::QDateTime:
        block_.append(buf, IsoBytes(*static_cast<const QDateTime*>(v.constData()), IsoKind(type), buf));
        return;
      case QMetaType::QString: Escape(block_, *static_cast<const QString*>(v.constData())); return;
      default: Escape(block_, BulkInsert::DatabaseText(v, type));
    }
  }

  [[noreturn]] void Raise(PGresult* res, qint64& failed) {
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(pg_)).trimmed();
    const QString code = QString::fromLatin1(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : "");
    const char* context = res ? PQresultErrorField(res, PG_DIAG_CONTEXT) : nullptr;
    if (context) {
      static const QRegularExpression line(QStringLiteral("line (\\d+)"));
      const QRegularExpressionMatch m = line.match(QString::fromUtf8(context));
      const qsizetype k = m.hasMatch() ? m.captured(1).toLongLong() - 1 : -1;
      if (k >= 0 && k < static_cast<qsizetype>(blockNumbers_.size())) failed = blockNumbers_[k];
      // The copy's own position means nothing to the person: the caller
      // names the row by its number.
      const int at = text.indexOf(QLatin1String("\nCONTEXT:"));
      if (at >= 0) text.truncate(at);
    }
    if (res) PQclear(res);
    Discard();
    RaiseSqlError(QSqlError(QStringLiteral("Unable to copy rows"), text, QSqlError::StatementError, code),
                  QStringLiteral("queInserir"));
  }

  void Send(qint64& failed) {
    if (blockNumbers_.empty()) return;
    pg_ = PgHandle(connection_.Handle());
    if (!pg_) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table_, BulkColumnList(columns_, blockColumns_));
    PGresult* res = PQexec(pg_, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) Raise(res, failed);
    PQclear(res);
    int rc = PQputCopyData(pg_, block_.constData(), static_cast<int>(block_.size()));
    rc = rc == 1 ? PQputCopyEnd(pg_, nullptr) : PQputCopyEnd(pg_, "falha ao enviar as linhas");
    if (rc != 1) Raise(nullptr, failed);
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(pg_)) {
      if (last) PQclear(last);
      last = r;
    }
    if (!last || PQresultStatus(last) != PGRES_COMMAND_OK) Raise(last, failed);
    PQclear(last);
    Discard();
  }

  Connection& connection_;
  QString table_;
  std::vector<BulkColumn> columns_;
  int maxBuffered_;
  PGconn* pg_ = nullptr;
  // The rows of the open block, in COPY's text form, and their numbers.
  std::vector<bool> blockColumns_;
  QByteArray block_;
  std::vector<qint64> blockNumbers_;
};

// ---- the dialect ----

class PostgresDialect : public Dialect {
 public:
  Engine GetEngine() const override { return Engine::PostgreSQL; }

  QSqlDatabase AddDatabase(const ConnectionParams& params, const QString& qtName) const override {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), qtName);
    db.setDatabaseName(params.database);
    db.setHostName(params.host);
    if (params.port > 0) db.setPort(params.port);
    db.setUserName(params.user);
    db.setPassword(params.password);
    return db;
  }

  void Prepare(Connection& c) const override {
    QSqlQuery q(c.Handle());
    if (!c.Params().schema.isEmpty()) {
      // The schema name is one identifier: quote it so nothing else can ride on it.
      QString s = c.Params().schema;
      s.replace(QLatin1Char('"'), QLatin1String("\"\""));
      if (!q.exec(QStringLiteral("SET search_path TO \"%1\"").arg(s))) RaiseSqlError(q.lastError());
    }
    Ignora("PostgreSQL: SET client_min_messages", "o servidor só manda também os seus avisos informativos", [&] {
      if (!q.exec(QStringLiteral("SET client_min_messages TO warning"))) RaiseSqlError(q.lastError());
    });
  }

  void StartTransaction(QSqlDatabase& db) const override {
    if (!db.transaction()) RaiseSqlError(db.lastError());
  }

  void StartReadSnapshot(QSqlDatabase& db) const override {
    StartTransaction(db);
    // Before the first read: the whole transaction reads one snapshot.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"))) {
      const QSqlError e = q.lastError();
      db.rollback();
      RaiseSqlError(e);
    }
  }

  void StoreSessionValue(Connection& c, const QString& name, const QString& value) const override {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(name.toUpper()).hasMatch())
      throw EDatabaseError(QStringLiteral("Nome de valor de sessão inválido: %1").arg(name));
    c.SelectValue(QStringLiteral("SELECT set_config(:NOME, :VALOR, false)"),
                  {{QStringLiteral("NOME"), {QStringLiteral("datavarro.") + name.toUpper().toLower(), FieldType::String}},
                   {QStringLiteral("VALOR"), {value, FieldType::String}}});
  }

  qint64 SessionProcessId(Connection& c) const override {
    return c.SelectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
  }

  bool StaleStatement(const QSqlError& e) const override {
    // A plan whose result changed shape, or a statement the server no longer knows.
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("0A000") || code == QLatin1String("26000");
  }
  bool ErrorSpoilsTransaction() const override { return true; }

  QString RowLockSql() const override { return QStringLiteral(" FOR UPDATE"); }
  // A stored moment keeps microseconds; the value read back keeps
  // milliseconds.
  QString SameValueSql(const QString& column, const QString& mark, FieldType type) const override {
    if (type != FieldType::DateTime) return Dialect::SameValueSql(column, mark, type);
    return QStringLiteral("ABS(EXTRACT(EPOCH FROM (%1 - CAST(%2 AS TIMESTAMP)))) < 0.001").arg(column, mark);
  }
  QString ServerDateTimeSql() const override {
    return QStringLiteral("SELECT CAST(clock_timestamp() AS TIMESTAMP) AS DATAHORA");
  }

  qint64 NextSequenceValue(Connection& c, const QString& sequence) const override {
    CheckSequenceName(sequence);
    return c.SelectValue(QStringLiteral("SELECT nextval(:SEQ)"),
                         {{QStringLiteral("SEQ"), {sequence.toLower(), FieldType::String}}})
        .toLongLong();
  }

  bool AppliesSchemaFile(const QString& name) const override { return !name.endsWith(QLatin1String(".sqlite.sql")); }
  QString SchemaStatement(const QString& statement) const override {
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    return QString(statement).replace(blob, QStringLiteral("BYTEA"));
  }

  // The catalogue is read from the server's own tables (pg_catalog) rather
  // than through the standard information views, which are built for any
  // question and cost some ten times more per table (a test process reads
  // the tables it touches again on each new connection). The answers are the
  // views' own: the same tables and columns, hidden from a user without
  // rights on them, the same type names for domains and arrays, lengths,
  // precisions, nullability and default texts.
  QString TablesSql() const override {
    return QStringLiteral(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND n.oid <> pg_my_temp_schema() AND c.relkind IN ('r', 'p') "
        "AND (pg_has_role(c.relowner, 'USAGE') "
        "OR has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') "
        "OR has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))");
  }

  QString TriggersSql() const override {
    // The triggers a user created (not those behind foreign keys).
    return QStringLiteral(
        "SELECT CAST(CASE WHEN t.tgname = lower(t.tgname) THEN upper(t.tgname) ELSE t.tgname END AS VARCHAR(128)) "
        "AS NAME FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE NOT t.tgisinternal AND n.nspname = current_schema() AND t.tgname ILIKE 't%' ORDER BY 1");
  }

  QString EngineVersionSql() const override {
    return QStringLiteral("SELECT CAST(current_setting('server_version') AS VARCHAR(64)) AS VERSAO");
  }

  TableShape ReadTable(QSqlDatabase& db, const QString& table) const override {
    TableShape shape;
    QSqlQuery q(db);
    // One statement for the columns and the primary key (the position of
    // each key column in the key, null for the others). A domain is read as
    // its base type; a default holds no column (only generated columns'
    // expressions do, and they have none), so it is written out without
    // opening the table.
    q.prepare(QStringLiteral(
        "SELECT a.attname, "
        "CASE WHEN t.typtype = 'd' THEN "
        "CASE WHEN bt.typelem <> 0 AND bt.typlen = -1 THEN 'ARRAY' "
        "WHEN nbt.nspname = 'pg_catalog' THEN format_type(t.typbasetype, NULL) ELSE 'USER-DEFINED' END "
        "WHEN t.typelem <> 0 AND t.typlen = -1 THEN 'ARRAY' "
        "WHEN nt.nspname = 'pg_catalog' THEN format_type(a.atttypid, NULL) ELSE 'USER-DEFINED' END, "
        "CASE WHEN x.tmod = -1 THEN NULL WHEN x.tid IN (1042, 1043) THEN x.tmod - 4 "
        "WHEN x.tid IN (1560, 1562) THEN x.tmod END, "
        "CASE WHEN x.tid = 1700 AND x.tmod <> -1 THEN ((x.tmod - 4) >> 16) & 65535 END, "
        "CASE WHEN x.tid = 1700 AND x.tmod <> -1 THEN (x.tmod - 4) & 65535 END, "
        "NOT (a.attnotnull OR (t.typtype = 'd' AND t.typnotnull)), "
        "CASE WHEN a.attgenerated = '' THEN pg_get_expr(d.adbin, 0) END, "
        "a.attnum, array_position(k.conkey, a.attnum) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_type t ON t.oid = a.atttypid JOIN pg_namespace nt ON nt.oid = t.typnamespace "
        "LEFT JOIN pg_type bt ON t.typtype = 'd' AND bt.oid = t.typbasetype "
        "LEFT JOIN pg_namespace nbt ON nbt.oid = bt.typnamespace "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN pg_constraint k ON k.conrelid = c.oid AND k.contype = 'p' "
        "CROSS JOIN LATERAL (SELECT CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END AS tid, "
        "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END AS tmod) x "
        "WHERE n.nspname = current_schema() AND c.relname = ? AND c.relkind IN ('r', 'v', 'f', 'p') "
        "AND a.attnum > 0 AND NOT a.attisdropped "
        "AND (pg_has_role(c.relowner, 'USAGE') "
        "OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
        "ORDER BY a.attnum"));
    q.addBindValue(table.toLower());
    if (!q.exec()) RaiseSqlError(q.lastError());
    std::vector<std::pair<int, QString>> key;
    while (q.next()) {
      ColumnInfo c;
      c.name = q.value(0).toString().toUpper();
      const QString dt = q.value(1).toString().toLower();
      QString tn;
      if (dt == QLatin1String("character varying")) tn = QStringLiteral("VARCHAR");
      else if (dt == QLatin1String("character")) tn = QStringLiteral("CHAR");
      else if (dt == QLatin1String("double precision") || dt == QLatin1String("real")) tn = QStringLiteral("FLOAT");
      else if (dt == QLatin1String("numeric")) tn = QStringLiteral("DECIMAL");
      else if (dt.startsWith(QLatin1String("timestamp"))) tn = QStringLiteral("TIMESTAMP");
      else if (dt.startsWith(QLatin1String("time"))) tn = QStringLiteral("TIME");
      else if (dt == QLatin1String("bytea")) tn = QStringLiteral("BLOB");
      else tn = dt.toUpper();
      c.typeName = tn;
      QString declared = tn;
      if (tn == QLatin1String("VARCHAR") || tn == QLatin1String("CHAR"))
        declared += QStringLiteral("(%1)").arg(q.value(2).toInt());
      else if (tn == QLatin1String("DECIMAL"))
        declared += QStringLiteral("(%1,%2)").arg(q.value(3).toInt()).arg(q.value(4).toInt());
      c.typeClass = ClassOfDeclaredType(declared, &c.size, &c.precision, &c.scale);
      c.nullable = q.value(5).toBool();
      c.defaultText = q.value(6).isNull() ? QString() : PlainDefault(q.value(6).toString());
      c.position = q.value(7).toInt();
      if (!q.value(8).isNull()) {
        c.primaryKey = true;
        key.emplace_back(q.value(8).toInt(), c.name);
      }
      shape.columns.push_back(c);
    }
    std::sort(key.begin(), key.end());
    for (const auto& k : key) shape.key << k.second;
    return shape;
  }

  ResultColumnType ResultColumn(const QSqlQuery&, const QSqlRecord& rec, int i) const override {
    ResultColumnType r;
    const QSqlField f = rec.field(i);
    r.type = FieldTypeOfValue(QVariant(f.metaType()));
    if (f.metaType().id() == QMetaType::QString) r.type = FieldType::String;
    if (f.typeID() == kInt2) r.type = FieldType::SmallInt;
    if (f.typeID() == kInt8) r.type = FieldType::LargeInt;
    if (r.type == FieldType::String && f.length() > 0) r.size = f.length();
    if (r.type == FieldType::Float && f.precision() > 0) r.scale = f.precision();
    return r;
  }

  std::unique_ptr<BulkWriter> NewBulkWriter(Connection& c, const QString& table, const std::vector<BulkColumn>& columns,
                                            int maxBuffered) const override {
    return std::make_unique<PgBulkWriter>(c, table, columns, maxBuffered);
  }
};

}  // namespace

std::unique_ptr<Dialect> NewPostgresDialect() { return std::make_unique<PostgresDialect>(); }

}  // namespace db

#include "platform/db/Catalogue.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

namespace db {

namespace {

// Precision the mapping screens show for types without a declared one.
int DefaultPrecision(const QString& t) {
  if (t == QLatin1String("INTEGER")) return 10;
  if (t == QLatin1String("SMALLINT")) return 5;
  if (t == QLatin1String("BIGINT")) return 19;
  if (t == QLatin1String("FLOAT")) return 53;
  if (t == QLatin1String("DATE")) return 10;
  if (t == QLatin1String("TIMESTAMP")) return 23;
  if (t == QLatin1String("TIME")) return 8;
  return 0;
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

}  // namespace

TypeClass ClassOfDeclaredType(const QString& declared, int* size, int* precision, int* scale) {
  static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
  const auto m = re.match(declared);
  QString base = m.hasMatch() ? m.captured(1).toUpper().simplified() : declared.toUpper().simplified();
  const int a = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
  const int b = m.hasMatch() && !m.captured(3).isEmpty() ? m.captured(3).toInt() : 0;
  if (size) *size = 0;
  if (precision) *precision = 0;
  if (scale) *scale = 0;
  if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("SMALLINT") ||
      base == QLatin1String("BIGINT")) {
    if (precision) *precision = DefaultPrecision(base == QLatin1String("INT") ? QStringLiteral("INTEGER") : base);
    return TypeClass::Integer;
  }
  if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER VARYING") ||
      base == QLatin1String("CHARACTER") || base == QLatin1String("NVARCHAR") || base == QLatin1String("BPCHAR")) {
    if (size) *size = a;
    return TypeClass::Text;
  }
  if (base == QLatin1String("TEXT") || base == QLatin1String("CLOB")) return TypeClass::Memo;
  if (base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE PRECISION") || base == QLatin1String("DOUBLE") ||
      base == QLatin1String("REAL")) {
    if (precision) *precision = 53;
    return TypeClass::Float;
  }
  if (base == QLatin1String("DECIMAL") || base == QLatin1String("NUMERIC")) {
    if (precision) *precision = a;
    if (scale) *scale = b;
    return TypeClass::Decimal;
  }
  if (base == QLatin1String("DATE")) {
    if (precision) *precision = 10;
    return TypeClass::Date;
  }
  if (base.startsWith(QLatin1String("TIMESTAMP")) || base == QLatin1String("DATETIME")) {
    if (precision) *precision = 23;
    return TypeClass::DateTime;
  }
  if (base.startsWith(QLatin1String("TIME"))) return TypeClass::Time;
  if (base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL")) return TypeClass::Boolean;
  if (base == QLatin1String("BLOB") || base == QLatin1String("BYTEA")) return TypeClass::Blob;
  return TypeClass::Other;
}

void Catalogue::Invalidate() {
  cache_.clear();
  keys_.clear();
  tables_.clear();
  tablesRead_ = false;
}

QStringList Catalogue::Tables() {
  if (tablesRead_) return tables_;
  QSqlQuery q(conn_.Handle());
  const QString sql = conn_.GetEngine() == Engine::SQLite
      ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
      : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                       "AND table_type = 'BASE TABLE'");
  if (!q.exec(sql)) RaiseSqlError(q.lastError());
  tables_.clear();
  while (q.next()) tables_ << q.value(0).toString().toUpper();
  std::sort(tables_.begin(), tables_.end());
  tablesRead_ = true;
  return tables_;
}

bool Catalogue::TableExists(const QString& table) {
  return Tables().contains(table.trimmed().toUpper());
}

std::vector<ColumnInfo> Catalogue::ReadColumns(const QString& table) {
  std::vector<ColumnInfo> cols;
  QSqlQuery q(conn_.Handle());
  const QString name = table.trimmed();
  if (conn_.GetEngine() == Engine::SQLite) {
    q.prepare(QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
    q.addBindValue(name);
    if (!q.exec()) RaiseSqlError(q.lastError());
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
      c.primaryKey = q.value(5).toInt() > 0;
      if (c.primaryKey) c.nullable = false;
      cols.push_back(c);
    }
  } else {
    q.prepare(QStringLiteral(
        "SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
        "is_nullable, column_default, ordinal_position FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
    q.addBindValue(name.toLower());
    if (!q.exec()) RaiseSqlError(q.lastError());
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
      c.nullable = q.value(5).toString() == QLatin1String("YES");
      c.defaultText = q.value(6).isNull() ? QString() : PlainDefault(q.value(6).toString());
      c.position = q.value(7).toInt();
      cols.push_back(c);
    }
    QSqlQuery k(conn_.Handle());
    k.prepare(QStringLiteral(
        "SELECT kcu.column_name FROM information_schema.table_constraints tc "
        "JOIN information_schema.key_column_usage kcu ON kcu.constraint_name = tc.constraint_name "
        "AND kcu.table_schema = tc.table_schema AND kcu.table_name = tc.table_name "
        "WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = current_schema() AND tc.table_name = ? "
        "ORDER BY kcu.ordinal_position"));
    k.addBindValue(name.toLower());
    if (!k.exec()) RaiseSqlError(k.lastError());
    keys_.remove(name.toUpper());
    while (k.next()) {
      const QString kc = k.value(0).toString().toUpper();
      keys_[name.toUpper()] << kc;
      for (auto& c : cols)
        if (c.name == kc) c.primaryKey = true;
    }
  }
  return cols;
}

const std::vector<ColumnInfo>& Catalogue::Columns(const QString& table) {
  const QString key = table.trimmed().toUpper();
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.insert(key, ReadColumns(key));
  return it.value();
}

std::optional<ColumnInfo> Catalogue::Column(const QString& table, const QString& column) {
  for (const auto& c : Columns(table))
    if (c.name.compare(column.trimmed(), Qt::CaseInsensitive) == 0) return c;
  return std::nullopt;
}

bool Catalogue::ColumnExists(const QString& table, const QString& column) {
  return Column(table, column).has_value();
}

QStringList Catalogue::PrimaryKey(const QString& table) {
  QStringList out;
  if (conn_.GetEngine() == Engine::SQLite) {
    // Key order is the pk position, not the column order.
    QSqlQuery q(conn_.Handle());
    q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"));
    q.addBindValue(table.trimmed());
    if (!q.exec()) RaiseSqlError(q.lastError());
    while (q.next()) out << q.value(0).toString().toUpper();
    return out;
  }
  const QString key = table.trimmed().toUpper();
  Columns(key);
  return keys_.value(key);
}

QString Catalogue::CheckedTable(const QString& table) {
  const QString t = table.trimmed().toUpper();
  if (!TableExists(t)) throw EDatabaseError(QStringLiteral("Tabela %1 não existe no banco de dados.").arg(table));
  return t;
}

QString Catalogue::CheckedColumn(const QString& table, const QString& column) {
  auto c = Column(table, column);
  if (!c) throw EDatabaseError(QStringLiteral("Coluna %1 não existe na tabela %2.").arg(column, table));
  return c->name;
}

}  // namespace db

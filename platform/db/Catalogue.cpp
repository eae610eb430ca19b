#include "platform/db/Catalogue.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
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

FieldType FieldTypeOfColumn(TypeClass c, const QString& typeName) {
  switch (c) {
    case TypeClass::Integer:
      if (typeName == QLatin1String("SMALLINT")) return FieldType::SmallInt;
      if (typeName == QLatin1String("BIGINT")) return FieldType::LargeInt;
      return FieldType::Integer;
    case TypeClass::Decimal: return FieldType::BCD;
    case TypeClass::Float: return FieldType::Float;
    case TypeClass::Text: return typeName == QLatin1String("CHAR") ? FieldType::FixedChar : FieldType::String;
    case TypeClass::Memo: return FieldType::Memo;
    case TypeClass::Date: return FieldType::Date;
    case TypeClass::DateTime: return FieldType::DateTime;
    case TypeClass::Time: return FieldType::Time;
    case TypeClass::Boolean: return FieldType::Boolean;
    case TypeClass::Blob: return FieldType::Blob;
    case TypeClass::Other: return FieldType::Unknown;
  }
  return FieldType::Unknown;
}

void Catalogue::Invalidate() {
  cache_.clear();
  keys_.clear();
  tables_.clear();
  tablesRead_ = false;
}

QStringList Catalogue::Tables() {
  if (tablesRead_) return tables_;
  tables_.clear();
  for (const QString& t : conn_.GetDialect().ReadTables(conn_.Handle())) tables_ << t.toUpper();
  std::sort(tables_.begin(), tables_.end());
  tablesRead_ = true;
  return tables_;
}

bool Catalogue::TableExists(const QString& table) {
  return Tables().contains(table.trimmed().toUpper());
}

std::vector<ColumnInfo> Catalogue::ReadColumns(const QString& table) {
  TableShape shape = conn_.GetDialect().ReadTable(conn_.Handle(), table.trimmed());
  keys_.insert(table.trimmed().toUpper(), shape.key);
  return std::move(shape.columns);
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

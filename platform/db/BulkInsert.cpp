#include "platform/db/BulkInsert.h"

#include "platform/db/BulkWriter.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace db {

namespace {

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

QString BulkColumnList(const std::vector<BulkColumn>& columns, const std::vector<bool>& shape) {
  QStringList names;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i]) names << columns[i].name;
  return names.join(QLatin1String(", "));
}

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
  // Made at the first row, by the dialect of the connection's engine.
  std::unique_ptr<BulkWriter> writer;

  // The columns a row writes; kept between rows, as most rows write the same.
  std::vector<bool> shape;
  void Shape(const std::vector<QVariant>& values, const std::vector<bool>& assigned) {
    shape.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      const bool hasValue = i < values.size() && values[i].isValid() && !values[i].isNull();
      shape[i] = hasValue || (i < assigned.size() && assigned[i]);
    }
  }
};

BulkInsert::BulkInsert(Connection& connection, const QString& table, std::vector<BulkColumn> columns, int maxBuffered)
    : impl_(std::make_unique<Impl>(Impl{connection, table, std::move(columns), std::max(1, maxBuffered), nullptr, {}})) {}

BulkInsert::~BulkInsert() = default;

void BulkInsert::Add(const std::vector<QVariant>& values, const std::vector<bool>& assigned, qint64 number) {
  failedNumber_ = -1;
  if (!impl_->writer)
    impl_->writer = impl_->connection.GetDialect().NewBulkWriter(impl_->connection, impl_->table, impl_->columns,
                                                                 impl_->maxBuffered);
  impl_->Shape(values, assigned);
  impl_->writer->Add(values, impl_->shape, number, failedNumber_);
}

void BulkInsert::Flush() {
  failedNumber_ = -1;
  if (impl_->writer) impl_->writer->Flush(failedNumber_);
}

void BulkInsert::Discard() {
  if (impl_->writer) impl_->writer->Discard();
}

}  // namespace db

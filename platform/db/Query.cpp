#include "platform/db/Query.h"

#include <cmath>

#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

#include "platform/db/Catalogue.h"
#include "platform/db/Conflito.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/UpdateSQL.h"

namespace db {

namespace {

// The digits at [from, from + count) of text as a number; -1 when one is not a digit.
int Digits(QStringView text, qsizetype from, qsizetype count) {
  int n = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The forms the database writes ("YYYY-MM-DD", with " HH:MM:SS" or
// " HH:MM:SS.zzz"), read without building any text on the way; an invalid
// result when the text is of another form or names no valid day or time
// (the general reading below then decides).
QDateTime ParseStoredDateTime(QStringView t) {
  const qsizetype n = t.size();
  if ((n != 10 && n != 19 && n != 23) || t[4] != u'-' || t[7] != u'-') return QDateTime();
  const int y = Digits(t, 0, 4), mo = Digits(t, 5, 2), d = Digits(t, 8, 2);
  if (y < 0 || mo < 0 || d < 0) return QDateTime();
  const QDate date(y, mo, d);
  if (!date.isValid()) return QDateTime();
  if (n == 10) return QDateTime(date, QTime(0, 0), Qt::UTC);
  if ((t[10] != u' ' && t[10] != u'T') || t[13] != u':' || t[16] != u':') return QDateTime();
  const int h = Digits(t, 11, 2), mi = Digits(t, 14, 2), sec = Digits(t, 17, 2);
  int ms = 0;
  if (n == 23) {
    if (t[19] != u'.') return QDateTime();
    ms = Digits(t, 20, 3);
  }
  if (h < 0 || mi < 0 || sec < 0 || ms < 0) return QDateTime();
  const QTime time(h, mi, sec, ms);
  if (!time.isValid()) return QDateTime();
  return QDateTime(date, time, Qt::UTC);
}

QDateTime ParseDbDateTime(const QString& s) {
  if (QDateTime quick = ParseStoredDateTime(s); quick.isValid()) return quick;
  const QString t = s.trimmed();
  QDateTime dt = os::ParseIsoDateTime(t);
  if (dt.isValid()) return dt;
  QString iso = t;
  if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (dt.isValid()) return QDateTime(dt.date(), dt.time(), Qt::UTC);
  const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
  if (d.isValid()) return QDateTime(d, QTime(0, 0), Qt::UTC);
  const QTime tm = QTime::fromString(t, Qt::ISODateWithMs);
  if (tm.isValid()) return QDateTime(QDate(1899, 12, 30), tm, Qt::UTC);
  return QDateTime();
}

// A whole-number field never rounds what it reads: a fraction there means
// the column was typed wrongly (or holds what it should not), and a silent
// rounding would lose an amount's cents.
[[noreturn]] void RaiseFractionInInteger(const QString& column, double value) {
  throw EDatabaseError(QStringLiteral("O campo %1 é de números inteiros e recebeu o valor %2, que tem casas decimais.")
                           .arg(column, QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

// A value as the driver gave it, in the form the field keeps.
QVariant FromDatabase(const QVariant& v, FieldType t, const QString& column) {
  if (!v.isValid() || v.isNull()) return QVariant();
  switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      const int k = v.typeId();
      if (k == QMetaType::Double || k == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
          return QVariant(static_cast<qlonglong>(d));
        RaiseFractionInInteger(column, d);
      }
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      if (ok) return QVariant(n);
      // A text of a number ("12.0" from a driver).
      const double d = v.toDouble(&ok);
      if (ok && std::isfinite(d) && d == std::trunc(d)) return QVariant(static_cast<qlonglong>(d));
      if (ok) RaiseFractionInInteger(column, d);
      return QVariant(static_cast<qlonglong>(0));
    }
    case FieldType::Float:
    case FieldType::BCD: return QVariant(v.toDouble());
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time: {
      QDateTime dt;
      // Wall-clock values, as the fields keep them.
      if (v.typeId() == QMetaType::QDateTime) dt = QDateTime(v.toDateTime().date(), v.toDateTime().time(), Qt::UTC);
      else if (v.typeId() == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
      else if (v.typeId() == QMetaType::QTime) dt = QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
      else dt = ParseDbDateTime(v.toString());
      if (!dt.isValid()) return QVariant();
      return QVariant(dt);
    }
    case FieldType::Boolean: {
      if (v.typeId() == QMetaType::QString) return QVariant(TextMeansTrue(v.toString()));
      return QVariant(v.toBool());
    }
    case FieldType::Blob: return QVariant(v.toByteArray());
    case FieldType::Unknown: return v;
    default: return QVariant(v.toString());
  }
}

// The type of a column the engine left untyped, from all its values: whole
// numbers only give an integer column, numbers with any fraction among them
// a number column; any other kind of value (a text among them too) gives
// the kind of the first one; no value at all gives a text.
FieldType TypeOfValues(const std::vector<std::vector<QVariant>>& raw, int i) {
  FieldType first = FieldType::Unknown;
  bool numbers = true, fraction = false;
  for (const auto& r : raw) {
    const QVariant& v = r[i];
    if (!v.isValid() || v.isNull()) continue;
    const FieldType t = FieldTypeOfValue(v);
    if (first == FieldType::Unknown) first = t;
    if (t == FieldType::Float) fraction = true;
    else if (t != FieldType::Integer) numbers = false;
  }
  if (first == FieldType::Unknown) return FieldType::String;
  if (numbers) return fraction ? FieldType::Float : FieldType::Integer;
  return IsNumericType(first) ? FieldType::String : first;
}

struct ColumnMeta {
  QString name;
  FieldType type = FieldType::Unknown;
  int size = 0;
  int precision = 0;
  int scale = 0;
  QString origin;
};

// A plain SELECT: opening it changes nothing stored (any other text is
// taken as a possible write).
bool ReadsOnly(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  return QStringView(text).mid(i, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
}

// The columns of a statement's result, kept with the prepared statement.
struct ResultMeta {
  QString liveTable;
  std::vector<ColumnMeta> columns;
  bool allTyped = false;  // every column's type known before a row is read
};

// A column of the current row of a direct read, as the SQLite driver gives
// it.
QVariant SqliteValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_BLOB:
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    default: {
      const void* t = sqlite3_column_text16(st, i);
      return QString(static_cast<const QChar*>(t), sqlite3_column_bytes16(st, i) / static_cast<int>(sizeof(QChar)));
    }
  }
}

// A column of the current row of a direct read in the form the field
// keeps: the common pairs (a whole number, a number, a text) read straight,
// the rest as a usual read converts them.
QVariant SqliteField(sqlite3_stmt* st, int i, FieldType t, const QString& column) {
  const int k = sqlite3_column_type(st, i);
  if (k == SQLITE_NULL) return QVariant();
  switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
      if (k == SQLITE_INTEGER) return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
      break;
    case FieldType::Float:
    case FieldType::BCD:
      if (k == SQLITE_FLOAT || k == SQLITE_INTEGER) return QVariant(sqlite3_column_double(st, i));
      break;
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
      if (k == SQLITE_TEXT) {
        const void* txt = sqlite3_column_text16(st, i);
        return QString(static_cast<const QChar*>(txt), sqlite3_column_bytes16(st, i) / static_cast<int>(sizeof(QChar)));
      }
      break;
    default: break;
  }
  return FromDatabase(SqliteValue(st, i), t, column);
}

}  // namespace

namespace {

// The table a query reads alone (empty for a join or a list of tables).
QString TableNameOf(const QString& sql) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*SELECT\\s+.+?\\s+FROM\\s+([A-Za-z_][A-Za-z0-9_]*)(\\s+[A-Za-z_][A-Za-z0-9_]*)?\\s*(WHERE\\s|ORDER\\s|$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QString text = sql.simplified();
  const auto m = re.match(text);
  if (!m.hasMatch()) return QString();
  const QString alias = m.captured(2).trimmed().toUpper();
  if (alias == QLatin1String("WHERE") || alias == QLatin1String("ORDER")) return m.captured(1).toUpper();
  // A join or a second table after a comma makes the query read-only.
  static const QRegularExpression outra(QStringLiteral("^\\s*(\\w+\\s*)?,|\\bJOIN\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (text.mid(m.capturedEnd(1)).contains(outra)) return QString();
  return m.captured(1).toUpper();
}

}  // namespace

Query::Query(QObject* parent, Connection* database) : DataSet(parent), database_(database) {}

Query::~Query() { UnPrepare(); }

Connection& Query::Database() const {
  Connection* c = database_ ? database_ : Connection::Default();
  if (!c || !c->Connected())
    throw EDatabaseError(QStringLiteral("%1: Banco de dados não conectado.").arg(Name()));
  return *c;
}

void Query::SyncParams() {
  // The lines as last parsed: most calls (every ParamByName) find the same
  // lines and need not join them again.
  if (!parsedFrom_.isNull() && SQL == parsedLines_) return;
  const QString text = SQL.join(QLatin1Char('\n'));
  parsedLines_ = SQL;
  if (text == parsedFrom_ && !parsedFrom_.isNull()) return;
  // A text's placeholders and names depend on the text alone: kept per
  // text (the same few texts are opened by a new query row after row), in a
  // table that starts over when it grows past what a program's own texts
  // fill; long texts (lists of bound codes) are parsed each time.
  static thread_local QHash<QString, ParsedSql> lidos;
  if (const auto it = lidos.constFind(text); it != lidos.cend()) {
    parsed_ = it.value();
  } else {
    parsed_ = ParseParameters(text);
    if (text.size() <= 16384) {
      if (lidos.size() >= 512) lidos.clear();
      lidos.insert(text, parsed_);
    }
  }
  params_.Rebuild(parsed_.names);
  parsedFrom_ = text;
  parsedFrom_.detach();
}

db::Params& Query::Params() {
  SyncParams();
  return params_;
}

Param& Query::ParamByName(const QString& name) {
  SyncParams();
  Param* p = params_.FindParam(name);
  if (!p) throw EDatabaseError(QStringLiteral("%1: Parâmetro '%2' não encontrado.").arg(Name(), name));
  return *p;
}

void Query::Prepare() { prepared_ = true; }

// Statements stay prepared on the connection, per text, whatever the flag.
void Query::UnPrepare() { prepared_ = false; }

void Query::BindParams(QSqlQuery& q, const QStringList& names) {
  const Connection& c = Database();
  for (int i = 0; i < names.size(); ++i) {
    const Param& p = params_.ParamByName(names[i]);
    q.bindValue(i, c.ToDatabase({p.Value, p.DataType}));
  }
}

QString Query::TableName() const {
  // The answer depends on the text alone: kept per text (a live query is
  // opened again and again with the same text), in a table that starts
  // over when it grows past what a program's own texts fill.
  static thread_local QHash<QString, QString> lidos;
  const QString chave = SQL.join(QLatin1Char('\n'));
  if (const auto it = lidos.constFind(chave); it != lidos.cend()) return it.value();
  if (lidos.size() >= 512) lidos.clear();
  const QString nome = TableNameOf(chave);
  lidos.insert(chave, nome);
  return nome;
}


void Query::CheckLiveTable() {
  insertSql_.clear();
  insertColumns_.clear();
  liveTable_.clear();
  liveKey_.clear();
  if (!RequestLive || UpdateObject) return;
  const QString t = TableName();
  if (t.isEmpty()) return;
  Catalogue& cat = Database().Catalog();
  if (!cat.TableExists(t)) return;
  liveTable_ = t;
  liveKey_ = cat.PrimaryKey(t);
}

bool Query::CanModify() const { return (RequestLive && !liveTable_.isEmpty()) || UpdateObject != nullptr; }

std::vector<DataSet::Row> Query::InternalOpen() {
  if (Active() && UpdatesPending())
    throw EDatabaseError(QStringLiteral("%1: Há alterações pendentes: salve-as ou cancele-as antes de ler os dados novamente.").arg(Name()));
  SyncParams();
  Connection& c = Database();
  CheckLiveTable();
  const bool reads = ReadsOnly(parsed_.text);
  // The fields of a result whose columns' types are all known are made
  // before any row is read, and each value goes straight into its row,
  // converted once. Usually column i is field i and there is no other
  // field: each row is then built value by value in order.
  struct Typed {
    std::vector<int> map;
    std::vector<FieldType> types;
    std::vector<QString> names;
    size_t width = 0;
    bool inOrder = false;
  };
  auto defineTyped = [&](const std::vector<ColumnMeta>& known) {
    Typed t;
    const int n = static_cast<int>(known.size());
    t.map.resize(n);
    t.types.resize(n);
    t.names.resize(n);
    for (int i = 0; i < n; ++i) {
      const ColumnMeta& m = known[i];
      t.names[i] = m.name;
      t.map[i] = DefineField(m.name, m.type, m.size, m.precision, m.scale, m.origin);
      t.types[i] = t.map[i] >= 0 ? Fields(t.map[i]).DataType() : FieldType::Unknown;
    }
    t.width = static_cast<size_t>(FieldCount());
    t.inOrder = t.width == static_cast<size_t>(n);
    for (int i = 0; t.inOrder && i < n; ++i) t.inOrder = t.map[i] == i;
    return t;
  };
  // Columns the engine could not type (expressions on SQLite: a SUM, a
  // CASE, a computed amount) are typed by what every row holds, never by the
  // first row alone: SQLite hands back a whole sum as an integer, so a
  // column of numbers is whole only when every value is, and one fraction
  // anywhere makes it a number with places.
  auto typedByValues = [&](const std::vector<ColumnMeta>& known, const std::vector<std::vector<QVariant>>& raw) {
    std::vector<ColumnMeta> meta = known;
    const int n = static_cast<int>(meta.size());
    for (int i = 0; i < n; ++i) {
      if (meta[i].type != FieldType::Unknown) continue;
      meta[i].type = TypeOfValues(raw, i);
    }
    std::vector<int> map(n);
    for (int i = 0; i < n; ++i)
      map[i] = DefineField(meta[i].name, meta[i].type, meta[i].size, meta[i].precision, meta[i].scale, meta[i].origin);
    std::vector<Row> rows;
    rows.reserve(raw.size());
    for (const auto& r : raw) {
      Row row(FieldCount());
      for (int i = 0; i < n; ++i)
        if (map[i] >= 0) row[map[i]] = FromDatabase(r[i], Fields(map[i]).DataType(), Fields(map[i]).FieldName());
      rows.push_back(std::move(row));
    }
    return rows;
  };
  if (reads && c.GetEngine() == Engine::SQLite) {
    // A text read before, its columns known: straight through SQLite.
    QVariantList values;
    values.reserve(parsed_.names.size());
    for (const QString& name : parsed_.names) {
      const Param& p = params_.ParamByName(name);
      values.append(c.ToDatabase({p.Value, p.DataType}));
    }
    std::vector<Row> rows;
    const bool read = c.ReadDirect(parsed_.text, values, [&](sqlite3_stmt* st, std::shared_ptr<void>& extra) {
      auto kept = std::static_pointer_cast<ResultMeta>(extra);
      const int n = sqlite3_column_count(st);
      if (!kept || kept->liveTable != liveTable_ || static_cast<int>(kept->columns.size()) != n) return false;
      if (!kept->allTyped) {
        // Columns typed by their values: the values as the driver hands
        // them over, then typed and converted as a usual read does.
        std::vector<std::vector<QVariant>> raw;
        for (;;) {
          const int rc = sqlite3_step(st);
          if (rc == SQLITE_DONE) break;
          if (rc != SQLITE_ROW) return false;
          std::vector<QVariant>& r = raw.emplace_back();
          r.reserve(static_cast<size_t>(n));
          for (int i = 0; i < n; ++i) r.push_back(SqliteValue(st, i));
        }
        rows = typedByValues(kept->columns, raw);
        return true;
      }
      const Typed t = defineTyped(kept->columns);
      for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) {
          rows.clear();
          return false;
        }
        if (t.inOrder) {
          Row& row = rows.emplace_back();
          row.reserve(t.width);
          for (int i = 0; i < n; ++i) row.push_back(SqliteField(st, i, t.types[i], t.names[i]));
          continue;
        }
        Row& row = rows.emplace_back(t.width);
        for (int i = 0; i < n; ++i)
          if (t.map[i] >= 0) row[t.map[i]] = SqliteField(st, i, t.types[i], t.names[i]);
      }
    });
    if (read) return rows;
  }
  Connection::Lease lease =
      c.RunPrepared(parsed_.text, [&](QSqlQuery& st) { BindParams(st, parsed_.names); }, Name(), !reads);
  QSqlQuery* q = &lease.Query();

  // The columns' names and types, worked out once per prepared statement
  // (and again when the result's names differ from those kept).
  const QSqlRecord rec = q->record();
  const int n = rec.count();
  std::shared_ptr<void>& extra = lease.Extra();
  auto kept = std::static_pointer_cast<ResultMeta>(extra);
  bool fits = kept && kept->liveTable == liveTable_ && static_cast<int>(kept->columns.size()) == n;
  for (int i = 0; fits && i < n; ++i)
    if (kept->columns[i].name.compare(rec.fieldName(i), Qt::CaseInsensitive) != 0) fits = false;
  if (!fits) {
    kept = std::make_shared<ResultMeta>();
    kept->liveTable = liveTable_;
    kept->columns.resize(n);
    const Dialect& dialect = c.GetDialect();
    Catalogue* cat = liveTable_.isEmpty() ? nullptr : &c.Catalog();
    for (int i = 0; i < n; ++i) {
      ColumnMeta& m = kept->columns[i];
      m.name = rec.fieldName(i).toUpper();
      std::optional<ColumnInfo> col;
      if (cat) col = cat->Column(liveTable_, m.name);
      if (col) {
        m.type = FieldTypeOfColumn(col->typeClass, col->typeName);
        m.size = col->size;
        m.precision = col->precision;
        m.scale = col->scale;
        m.origin = liveTable_ + QLatin1Char('.') + col->name;
      } else {
        const ResultColumnType r = dialect.ResultColumn(*q, rec, i);
        m.type = r.type;
        m.size = r.size;
        m.precision = r.precision;
        m.scale = r.scale;
      }
    }
    kept->allTyped = true;
    for (const ColumnMeta& m : kept->columns)
      if (m.type == FieldType::Unknown) kept->allTyped = false;
    extra = kept;
  }
  // The next read of the text may go straight through SQLite.
  if (reads && c.GetEngine() == Engine::SQLite) c.KeepDirect(parsed_.text, kept);
  const std::vector<ColumnMeta>& known = kept->columns;
  std::vector<int> map(n);
  std::vector<Row> rows;
  if (kept->allTyped) {
    const Typed t = defineTyped(known);
    while (q->next()) {
      if (t.inOrder) {
        Row& row = rows.emplace_back();
        row.reserve(t.width);
        for (int i = 0; i < n; ++i) row.push_back(FromDatabase(q->value(i), t.types[i], t.names[i]));
        continue;
      }
      Row& row = rows.emplace_back(t.width);
      for (int i = 0; i < n; ++i)
        if (t.map[i] >= 0) row[t.map[i]] = FromDatabase(q->value(i), t.types[i], t.names[i]);
    }
    q->finish();
    return rows;
  }
  std::vector<std::vector<QVariant>> raw;
  while (q->next()) {
    std::vector<QVariant> r(n);
    for (int i = 0; i < n; ++i) r[i] = q->value(i);
    raw.push_back(std::move(r));
  }
  q->finish();
  return typedByValues(known, raw);
}

void Query::InternalClose() {
  // Changes not applied go with the rows.
  cache_.clear();
  asRead_.clear();
}

void Query::ExecSQL() {
  SyncParams();
  Database().RunPrepared(parsed_.text, [&](QSqlQuery& q) { BindParams(q, parsed_.names); }, Name(), true);
}

// ---- writing posted rows --------------------------------------------------

namespace {

// Runs one statement of an update object: :NAME takes the new value of the
// field NAME, :OLD_NAME the old one.
int RunUpdateText(Connection& c, const QString& text, const DataSet& ds, const DataSet::Row* oldValues,
                  const DataSet::Row* newValues) {
  const ParsedSql parsed = ParseParameters(text);
  QList<QPair<QString, BoundValue>> params;
  for (const QString& name : parsed.names) {
    QString fieldName = name;
    const DataSet::Row* src = newValues ? newValues : oldValues;
    if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
      fieldName = name.mid(4);
      src = oldValues;
    }
    Field& f = ds.FieldByName(fieldName);
    params.append({name, {src ? (*src)[f.Index()] : QVariant(), f.DataType()}});
  }
  return c.ExecSQL(text, params);
}

// The pieces of a list separated by commas outside parentheses and quotes.
QStringList SplitTopLevel(const QString& text) {
  QStringList out;
  int depth = 0;
  bool quoted = false;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch == QLatin1Char('\'')) quoted = !quoted;
    if (quoted) continue;
    if (ch == QLatin1Char('(')) ++depth;
    else if (ch == QLatin1Char(')')) --depth;
    else if (ch == QLatin1Char(',') && depth == 0) {
      out << text.mid(from, i - from);
      from = i + 1;
    }
  }
  out << text.mid(from);
  return out;
}

// The condition that the column of a field still holds its value as read,
// the value bound at mark.
QString SameAsRead(const Connection& c, const QString& column, const QString& mark, const Field& f,
                   const QVariant& asRead) {
  if (!asRead.isValid() || asRead.isNull()) return column + QStringLiteral(" IS NULL");
  return c.GetDialect().SameValueSql(column, mark, f.DataType());
}

bool Checkable(const Field& f) {
  return f.Kind() == FieldKind::Data && f.DataType() != FieldType::Blob;
}

// An update object's modify statement ("UPDATE T SET COL = :FIELD, ...
// WHERE ...") made to write only the fields the user changed and only while
// their columns still hold the values as read. Assignments of another form
// stay as they are. Empty when no assignment is left.
QString ModifyAsRead(const Connection& c, const QString& text, const DataSet& ds, const DataSet::Row& oldValues,
                     const DataSet::Row& newValues, const std::vector<bool>& changed) {
  static const QRegularExpression re(
      QStringLiteral("^(\\s*UPDATE\\s+[A-Za-z_][A-Za-z0-9_]*(?:\\s+[A-Za-z_][A-Za-z0-9_]*)?\\s+SET\\s+)(.+?)"
                     "(?:\\s+WHERE\\s+(.+))?\\s*$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression simple(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*:([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
  const auto m = re.match(text);
  // A WHERE inside the assignments (a subquery) is no form of ours.
  if (!m.hasMatch() || m.captured(2).count(QLatin1Char('(')) != m.captured(2).count(QLatin1Char(')'))) return text;
  QStringList sets, conds;
  for (const QString& item : SplitTopLevel(m.captured(2))) {
    const auto a = simple.match(item);
    const Field* f = a.hasMatch() && !a.captured(2).startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)
                         ? ds.FindField(a.captured(2))
                         : nullptr;
    if (!f || f->Kind() != FieldKind::Data) {
      sets << item.trimmed();
      continue;
    }
    if (!changed[f->Index()]) continue;  // another user's change of it stays
    sets << item.trimmed();
    // Still as read, or already holding the value this save writes.
    if (Checkable(*f))
      conds << QStringLiteral("((") +
                   SameAsRead(c, a.captured(1), QStringLiteral(":OLD_") + f->FieldName(), *f, oldValues[f->Index()]) +
                   QStringLiteral(") OR (") +
                   SameAsRead(c, a.captured(1), QStringLiteral(":") + f->FieldName(), *f, newValues[f->Index()]) +
                   QStringLiteral("))");
  }
  if (sets.isEmpty()) return QString();
  QString out = m.captured(1) + sets.join(QLatin1String(", "));
  QString where = m.captured(3).trimmed();
  if (!conds.isEmpty())
    where = where.isEmpty() ? conds.join(QLatin1String(" AND "))
                            : QLatin1Char('(') + where + QStringLiteral(") AND ") + conds.join(QLatin1String(" AND "));
  if (!where.isEmpty()) out += QStringLiteral(" WHERE ") + where;
  return out;
}

// The column names of a stored table, upper case; empty when unknown.
QStringList ColumnsOf(Connection& c, const QString& table) {
  QStringList out;
  if (!c.Catalog().TableExists(table)) return out;
  for (const ColumnInfo& col : c.Catalog().Columns(table)) out << col.name.toUpper();
  return out;
}

// An update object's delete statement ("DELETE FROM T WHERE ...") made to
// delete only while every column of the table the dataset holds is as read
// (the change stamp among them where the table keeps one: a stamp alone
// would miss the writes that do not move it).
QString DeleteAsRead(Connection& c, const QString& text, const DataSet& ds, const DataSet::Row& oldValues) {
  static const QRegularExpression re(
      QStringLiteral("^(\\s*DELETE\\s+FROM\\s+([A-Za-z_][A-Za-z0-9_]*)\\s+)(?:WHERE\\s+(.+))\\s*$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const auto m = re.match(text);
  if (!m.hasMatch()) return text;
  const QString table = m.captured(2).toUpper();
  const QStringList columns = ColumnsOf(c, table);
  if (columns.isEmpty()) return text;
  std::vector<const Field*> check;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const Field& f = ds.Fields(i);
    if (!Checkable(f) || !columns.contains(f.FieldName().toUpper())) continue;
    // A field read from another table of a join says so by its origin.
    if (!f.Origin.isEmpty() && !f.Origin.startsWith(table + QLatin1Char('.'), Qt::CaseInsensitive)) continue;
    check.push_back(&f);
  }
  QStringList conds;
  for (const Field* f : check)
    conds << SameAsRead(c, f->FieldName(), QStringLiteral(":OLD_") + f->FieldName(), *f, oldValues[f->Index()]);
  if (conds.isEmpty()) return text;
  return m.captured(1) + QStringLiteral("WHERE (") + m.captured(3).trimmed() + QStringLiteral(") AND ") +
         conds.join(QLatin1String(" AND "));
}

// The datasets refused by a conflict, waiting to be read again.
std::vector<QPointer<Query>>& ConflictsPending() {
  static thread_local std::vector<QPointer<Query>> pending;
  return pending;
}

}  // namespace

void Query::InternalInsert(Row& values, const std::vector<bool>& assigned) {
  if (cached_) {
    if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
    Cache(0, nullptr, &values, assigned);
    return;
  }
  WriteInsert(values, assigned);
  if (VerifyAsRead && !UpdateObject) ReadDefaultsAfterInsert(values);
}

void Query::WriteInsert(const Row& values, const std::vector<bool>& assigned) {
  Connection& c = Database();
  if (UpdateObject) {
    RunUpdateText(c, UpdateObject->InsertSQL.join(QLatin1Char('\n')), *this, nullptr, &values);
    return;
  }
  if (liveTable_.isEmpty()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
  std::vector<int> idx;
  for (const auto& f : FieldObjects()) {
    if (f->IsCalculated() || f->Origin.isEmpty()) continue;
    const int i = f->Index();
    const bool hasValue = values[i].isValid() && !values[i].isNull();
    if (!hasValue && !assigned[i]) continue;  // the column's default applies
    idx.push_back(i);
  }
  if (idx != insertColumns_ || insertSql_.isEmpty()) {
    QStringList cols, marks;
    for (int i : idx) {
      cols << Fields(i).Origin.section(QLatin1Char('.'), 1);
      marks << QStringLiteral("?");
    }
    insertSql_ = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(liveTable_)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(liveTable_, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    insertColumns_ = idx;
  }
  if (c.GetEngine() == Engine::SQLite) {
    QVariantList bound;
    bound.reserve(static_cast<qsizetype>(idx.size()));
    for (int i : idx) bound.append(c.ToDatabase({values[i], Fields(i).DataType()}));
    if (c.WriteDirect(insertSql_, bound, Name()) >= 0) return;
  }
  c.RunPrepared(
      insertSql_,
      [&](QSqlQuery& q) {
        for (size_t k = 0; k < idx.size(); ++k)
          q.bindValue(static_cast<int>(k), c.ToDatabase({values[idx[k]], Fields(idx[k]).DataType()}));
      },
      Name(), true);
}

namespace {

// The column of a field's origin ("TABLE.COLUMN"), without copying it: every
// post of a live query looks its key columns up among all its fields.
QStringView OriginColumn(const QString& origin) {
  const qsizetype dot = origin.indexOf(QLatin1Char('.'));
  if (dot < 0) return QStringView();
  const qsizetype next = origin.indexOf(QLatin1Char('.'), dot + 1);
  return QStringView(origin).mid(dot + 1, next < 0 ? -1 : next - dot - 1);
}

}  // namespace

// The columns an insert left to their defaults hold in the dataset nothing
// of what the database stored (a default, a value a trigger set). A later
// update or delete checks the row as read, so the new record takes those
// columns as stored, read back by its key in one statement; a key the
// database makes itself is not known here, and the record stays as it was.
void Query::ReadDefaultsAfterInsert(Row& values) {
  if (liveKey_.isEmpty() || liveTable_.isEmpty()) return;
  std::vector<int> defaulted;
  for (const auto& f : FieldObjects()) {
    if (!Checkable(*f) || f->Origin.isEmpty()) continue;
    if (std::find(insertColumns_.begin(), insertColumns_.end(), f->Index()) == insertColumns_.end())
      defaulted.push_back(f->Index());
  }
  if (defaulted.empty()) return;
  QStringList conds, cols;
  QList<BoundValue> keys;
  for (const QString& k : liveKey_) {
    const Field* kf = nullptr;
    for (const auto& f : FieldObjects())
      if (!f->Origin.isEmpty() && OriginColumn(f->Origin) == k) {
        kf = &*f;
        break;
      }
    if (!kf) return;
    const QVariant& v = values[kf->Index()];
    if (!v.isValid() || v.isNull()) return;
    conds << k + QStringLiteral(" = ?");
    keys.append({v, kf->DataType()});
  }
  for (int i : defaulted) cols << OriginColumn(Fields(i).Origin).toString();
  Connection& c = Database();
  const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                          .arg(cols.join(QLatin1String(", ")), liveTable_, conds.join(QLatin1String(" AND ")));
  Connection::Lease lease = c.RunPrepared(
      sql,
      [&](QSqlQuery& q) {
        for (int k = 0; k < keys.size(); ++k) q.bindValue(k, c.ToDatabase(keys[k]));
      },
      Name(), false);
  QSqlQuery& q = lease.Query();
  if (!q.next()) return;
  for (size_t k = 0; k < defaulted.size(); ++k)
    values[defaulted[k]] =
        FromDatabase(q.value(static_cast<int>(k)), Fields(defaulted[k]).DataType(), Fields(defaulted[k]).FieldName());
}

QList<QPair<QString, BoundValue>> Query::WhereKey(const Row& oldValues, QString& where) {
  QStringList conds;
  QList<QPair<QString, BoundValue>> params;
  auto add = [&](const Field& f) {
    const QString col = OriginColumn(f.Origin).toString();
    const QVariant& v = oldValues[f.Index()];
    if (!v.isValid() || v.isNull()) {
      conds << col + QStringLiteral(" IS NULL");
    } else {
      conds << col + QStringLiteral(" = ?");
      params.append({col, {v, f.DataType()}});
    }
  };
  bool keyed = !liveKey_.isEmpty();
  for (const QString& k : liveKey_) {
    bool found = false;
    for (const auto& fo : FieldObjects())
      if (OriginColumn(fo->Origin) == k) {
        found = true;
        break;
      }
    if (!found) keyed = false;
  }
  for (const auto& f : FieldObjects()) {
    if (f->IsCalculated() || f->Origin.isEmpty()) continue;
    if (f->DataType() == FieldType::Memo || f->DataType() == FieldType::Blob || f->DataType() == FieldType::Float) {
      if (!keyed) continue;  // these do not compare reliably
    }
    if (keyed && !liveKey_.contains(OriginColumn(f->Origin))) continue;
    add(*f);
  }
  where = conds.join(QLatin1String(" AND "));
  return params;
}

void Query::WhereAsRead(const Row& oldValues, const std::vector<int>& idx, QString& where,
                        QList<QPair<QString, BoundValue>>& params) {
  const Connection& c = Database();
  for (int i : idx) {
    const Field& f = Fields(i);
    if (!Checkable(f) || f.Origin.isEmpty()) continue;
    const QString col = OriginColumn(f.Origin).toString();
    if (liveKey_.contains(col)) continue;  // the key is in the condition already
    const QString cond = SameAsRead(c, col, QStringLiteral("?"), f, oldValues[i]);
    for (qsizetype k = cond.count(QLatin1Char('?')); k > 0; --k) params.append({col, {oldValues[i], f.DataType()}});
    where += QStringLiteral(" AND ") + cond;
  }
}

std::vector<int> Query::DeleteCheckFields() const {
  std::vector<int> all;
  for (const auto& f : FieldObjects())
    if (Checkable(*f) && !f->Origin.isEmpty()) all.push_back(f->Index());
  return all;
}

void Query::Conflict() {
  auto& pending = ConflictsPending();
  if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.emplace_back(this);
  throw ERecordNotFound(MensagemRegistroAlterado());
}

void Query::ReadAgainAfterConflicts() {
  auto pending = std::move(ConflictsPending());
  ConflictsPending().clear();
  for (const QPointer<Query>& q : pending) {
    if (!q || !q->Active()) continue;
    try {
      if (q->State() == DataSetState::Edit || q->State() == DataSetState::Insert) q->Cancel();
      if (q->UpdatesPending()) q->CancelUpdates();
      // Read again as opened, on the same record.
      const int recNo = q->RecNo();
      q->Close();
      q->Open();
      if (recNo > 1 && recNo <= q->RecordCount()) q->SetRecNo(recNo);
    } catch (const std::exception&) {
      // The screen reads it at its next refresh; the user has the message.
    }
  }
}

void Query::InternalUpdate(const Row& oldValues, Row& values, const std::vector<bool>& changed) {
  if (cached_) {
    if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
    Cache(1, &oldValues, &values, changed);
    return;
  }
  WriteUpdate(oldValues, values, changed);
}

void Query::WriteUpdate(const Row& oldValues, const Row& values, const std::vector<bool>& changed) {
  Connection& c = Database();
  if (UpdateObject) {
    QString text = UpdateObject->ModifySQL.join(QLatin1Char('\n'));
    if (VerifyAsRead) {
      text = ModifyAsRead(c, text, *this, oldValues, values, changed);
      if (text.isEmpty()) return;  // nothing changed
    }
    if (RunUpdateText(c, text, *this, &oldValues, &values) == 0) Conflict();
    return;
  }
  if (liveTable_.isEmpty()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
  QStringList sets;
  std::vector<int> idx;
  for (const auto& f : FieldObjects()) {
    if (f->IsCalculated() || f->Origin.isEmpty() || !changed[f->Index()]) continue;
    sets << f->Origin.section(QLatin1Char('.'), 1) + QStringLiteral(" = ?");
    idx.push_back(f->Index());
  }
  if (sets.isEmpty()) return;
  QString where;
  auto keyParams = WhereKey(oldValues, where);
  if (VerifyAsRead) {
    // Per changed column: still as read, or already holding the value this
    // save writes (nothing of another user's is lost then).
    const Connection& cc = c;
    for (int i : idx) {
      QString lido;
      QList<QPair<QString, BoundValue>> lidoParams;
      WhereAsRead(oldValues, {i}, lido, lidoParams);
      if (lido.isEmpty()) continue;
      const Field& f = Fields(i);
      const QString col = OriginColumn(f.Origin).toString();
      const QString novo = SameAsRead(cc, col, QStringLiteral("?"), f, values[i]);
      where += QStringLiteral(" AND ((") + lido.mid(5) + QStringLiteral(") OR (") + novo + QStringLiteral("))");
      keyParams += lidoParams;
      for (qsizetype k = novo.count(QLatin1Char('?')); k > 0; --k) keyParams.append({col, {values[i], f.DataType()}});
    }
  }
  const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(liveTable_, sets.join(QLatin1String(", ")), where);
  int direta = -1;
  if (c.GetEngine() == Engine::SQLite) {
    QVariantList bound;
    for (int i : idx) bound.append(c.ToDatabase({values[i], Fields(i).DataType()}));
    for (const auto& p : keyParams) bound.append(c.ToDatabase(p.second));
    direta = c.WriteDirect(sql, bound, Name());
  }
  const int n = direta >= 0 ? direta : c.RunPrepared(
                     sql,
                     [&](QSqlQuery& q) {
                       int pos = 0;
                       for (int i : idx) q.bindValue(pos++, c.ToDatabase({values[i], Fields(i).DataType()}));
                       for (const auto& p : keyParams) q.bindValue(pos++, c.ToDatabase(p.second));
                     },
                     Name(), true)
                    .Query()
                    .numRowsAffected();
  if (n == 0) Conflict();
}

void Query::InternalDelete(const Row& oldValues) {
  if (cached_) {
    if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
    Cache(2, &oldValues, nullptr, {});
    return;
  }
  WriteDelete(oldValues);
}

void Query::WriteDelete(const Row& oldValues) {
  Connection& c = Database();
  if (UpdateObject) {
    QString text = UpdateObject->DeleteSQL.join(QLatin1Char('\n'));
    if (VerifyAsRead) text = DeleteAsRead(c, text, *this, oldValues);
    if (RunUpdateText(c, text, *this, &oldValues, nullptr) == 0) Conflict();
    return;
  }
  if (liveTable_.isEmpty()) throw EDatabaseError(QStringLiteral("%1: Conjunto de dados somente leitura.").arg(Name()));
  QString where;
  auto keyParams = WhereKey(oldValues, where);
  if (VerifyAsRead) WhereAsRead(oldValues, DeleteCheckFields(), where, keyParams);
  const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(liveTable_, where);
  int direta = -1;
  if (c.GetEngine() == Engine::SQLite) {
    QVariantList bound;
    for (const auto& p : keyParams) bound.append(c.ToDatabase(p.second));
    direta = c.WriteDirect(sql, bound, Name());
  }
  const int n = direta >= 0 ? direta : c.RunPrepared(
                     sql,
                     [&](QSqlQuery& q) {
                       int pos = 0;
                       for (const auto& p : keyParams) q.bindValue(pos++, c.ToDatabase(p.second));
                     },
                     Name(), true)
                    .Query()
                    .numRowsAffected();
  if (n == 0) Conflict();
}

}  // namespace db

namespace db {

// ---- cached updates ---------------------------------------------------------

void Query::SetCachedUpdates(bool on) {
  if (on == cached_) return;
  if (!on && UpdatesPending())
    throw EDatabaseError(QStringLiteral("%1: Há alterações pendentes: salve-as ou cancele-as antes de voltar à atualização direta.").arg(Name()));
  cached_ = on;
}

void Query::Cache(int kind, const Row* oldValues, const Row* values, const std::vector<bool>& mask) {
  if (cache_.empty()) asRead_ = Rows();
  // A change of a row inserted since the last apply stays one insert: the
  // insert takes the new values (so that two new rows never meet on the
  // values they were inserted with).
  if (kind == 1 && oldValues && values) {
    auto mesmaLinha = [this](const Row& a, const Row& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (static_cast<int>(i) < FieldCount() && !Fields(static_cast<int>(i)).IsCalculated() && a[i] != b[i])
          return false;
      return true;
    };
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
      if (it->applied || it->kind != 0 || !mesmaLinha(it->values, *oldValues)) continue;
      it->values = *values;
      for (size_t i = 0; i < mask.size() && i < it->mask.size(); ++i) it->mask[i] = it->mask[i] || mask[i];
      return;
    }
  }
  Change c;
  c.kind = kind;
  if (oldValues) c.oldValues = *oldValues;
  if (values) c.values = *values;
  c.mask = mask;
  cache_.push_back(std::move(c));
}

void Query::ApplyUpdates() {
  if (!Active()) return;
  CheckBrowseMode();
  for (const Change& c : cache_) {
    if (c.applied) continue;
    switch (c.kind) {
      case 0: WriteInsert(c.values, c.mask); break;
      case 1: WriteUpdate(c.oldValues, c.values, c.mask); break;
      default: WriteDelete(c.oldValues); break;
    }
  }
  for (Change& c : cache_) c.applied = true;
}

void Query::CommitUpdates() {
  cache_.clear();
  asRead_.clear();
}

void Query::CancelUpdates() {
  if (State() == DataSetState::Edit || State() == DataSetState::Insert) Cancel();
  if (cache_.empty()) return;
  std::vector<Row> rows = std::move(asRead_);
  cache_.clear();
  asRead_.clear();
  RestoreRows(std::move(rows));
}

}  // namespace db

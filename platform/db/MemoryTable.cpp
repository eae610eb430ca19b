#include "platform/db/MemoryTable.h"

#include "platform/db/Errors.h"

namespace db {

std::vector<DataSet::Row> MemoryTable::InternalOpen() {
  for (const FieldDef& d : FieldDefs) {
    const int i = DefineField(d.Name, d.Type, d.Size, 0, d.Scale);
    if (i >= 0) Fields(i).Required = d.Required;
  }
  if (FieldCount() == 0) throw EDatabaseError(QStringLiteral("%1: Tabela sem campos definidos.").arg(Name()));
  return {};
}

void MemoryTable::EmptyTable() {
  if (!Active()) return;
  ClearRows();
}

void MemoryTable::SortOnFields(const QString& fieldNames, bool caseInsensitive, bool descending) {
  std::vector<std::pair<int, FieldType>> keys;
  for (const QString& n : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    Field& f = FieldByName(n.trimmed());
    keys.push_back({f.Index(), f.DataType()});
  }
  auto cmp = [&](const Row& a, const Row& b) {
    for (const auto& [i, t] : keys) {
      const QVariant& x = a[i];
      const QVariant& y = b[i];
      const bool xn = !x.isValid() || x.isNull();
      const bool yn = !y.isValid() || y.isNull();
      int c = 0;
      if (xn || yn) c = xn == yn ? 0 : (xn ? -1 : 1);
      else if (IsNumericType(t)) c = x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
      else if (IsDateTimeType(t)) c = x.toDateTime() < y.toDateTime() ? -1 : (x.toDateTime() > y.toDateTime() ? 1 : 0);
      else c = x.toString().compare(y.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
      if (c != 0) return descending ? c > 0 : c < 0;
    }
    return false;
  };
  SortRows(cmp);
}

}  // namespace db

#pragma once
// An in-memory table: fields from FieldDefs (or persistent fields), rows kept
// while it is open.
#include "platform/db/DataSet.h"

namespace db {

class MemoryTable : public DataSet {
  Q_OBJECT
 public:
  explicit MemoryTable(QObject* parent = nullptr) : DataSet(parent) {}
  void EmptyTable();
  // Sorts the rows by the ";"-separated fields, ascending unless told.
  void SortOnFields(const QString& fieldNames, bool caseInsensitive = true, bool descending = false);

 protected:
  std::vector<Row> InternalOpen() override;
};

}  // namespace db

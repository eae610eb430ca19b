#pragma once
// The engine's half of BulkInsert (inside platform/db only): how rows reach
// the table. The dialect makes the writer that fits its engine.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

#include "platform/db/BulkInsert.h"

namespace db {

class BulkWriter {
 public:
  virtual ~BulkWriter() = default;
  // Writes or buffers one row; shape[i] tells whether it writes column i.
  // A refusal sets failed to the number of the refused row and throws.
  virtual void Add(const std::vector<QVariant>& values, const std::vector<bool>& shape, qint64 number,
                   qint64& failed) = 0;
  // Sends what is buffered.
  virtual void Flush(qint64& failed) = 0;
  // Drops what is buffered.
  virtual void Discard() = 0;
};

// The ISO text of a date, a time or both ("yyyy-MM-dd", "HH:mm:ss",
// "yyyy-MM-dd HH:mm:ss[.zzz]"), written as bytes without a locale; answers
// its length. The buffer takes at least 24 bytes.
int IsoBytes(const QDateTime& dt, FieldType type, char* out);
// The ISO form a column of the type takes (date, time, or both).
FieldType IsoKind(FieldType type);
// "A, B, C": the columns a row of that shape writes.
QString BulkColumnList(const std::vector<BulkColumn>& columns, const std::vector<bool>& shape);

}  // namespace db

#pragma once
// The few SQL texts that cannot be written once for both engines.
#include <QString>

#include "platform/db/Connection.h"

namespace db {

class Dialect {
 public:
  explicit Dialect(Engine e) : engine_(e) {}
  Engine GetEngine() const { return engine_; }

  // One row, one column DATAHORA: the server's current local date and time.
  QString ServerDateTimeSql() const;
  // The statement limited to its first n rows.
  QString LimitRows(const QString& select, int n) const;
  // Suffix that locks the selected rows until the transaction ends ("" where
  // the engine locks the whole database on the first write instead).
  QString ForUpdate() const;
  // Next value of a named sequence (PostgreSQL: a sequence of the schema;
  // SQLite: a row of DVSEQUENCIA, created at 1 on first use).
  qint64 NextSequenceValue(Connection& c, const QString& sequence) const;
  // Binary column type for the schema files' BLOB.
  QString BlobType() const;

 private:
  Engine engine_;
};

}  // namespace db

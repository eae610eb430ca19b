#pragma once
// Many rows into one table, fast, inside the caller's transaction. On SQLite
// one INSERT is prepared per set of columns written and bound directly; on
// PostgreSQL rows are sent with COPY ... FROM STDIN, in blocks. Each row
// carries the number its caller gives it (a line of a file, say), and a row
// the database refuses is reported with that number.
//
// Rows are buffered only on PostgreSQL, and only between calls: Flush()
// sends what is buffered; nothing is held open on the connection between
// calls, so other statements may run between rows. Flush before a commit and
// before anything that must see the rows already written.
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/db/Field.h"

namespace db {

class Connection;

struct BulkColumn {
  QString name;
  FieldType type = FieldType::Unknown;
};

class BulkInsert {
 public:
  // The table name must already be checked against the catalogue: it is
  // quoted, not bound. Rows buffered on PostgreSQL are sent when there are
  // maxBuffered of them.
  BulkInsert(Connection& connection, const QString& table, std::vector<BulkColumn> columns, int maxBuffered = 2000);
  ~BulkInsert();
  BulkInsert(const BulkInsert&) = delete;
  BulkInsert& operator=(const BulkInsert&) = delete;

  // Adds one row: values[i] goes to column i when assigned[i] (a null value
  // writes NULL); columns not assigned take the table's default. Values are
  // what a field of the column's type keeps (Field::Coerce). A refusal by
  // the database raises the usual database error (EKeyViolation, ...) with
  // failedNumber() set to the refused row's number.
  void Add(const std::vector<QVariant>& values, const std::vector<bool>& assigned, qint64 number);
  // Sends the buffered rows.
  void Flush();
  // Drops the buffered rows (after a failure, before a rollback).
  void Discard();
  // The number of the row that the last failure refused (-1 when unknown).
  qint64 FailedNumber() const { return failedNumber_; }

  // The text a value is sent as (dates and times as ISO text, numbers with a
  // point): the same text the row-by-row road binds.
  static QString DatabaseText(const QVariant& value, FieldType type, bool* isNull = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  qint64 failedNumber_ = -1;
};

}  // namespace db

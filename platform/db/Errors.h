#pragma once
#include "platform/Exception.h"

namespace db {

// Any failure reported by the database or the data layer.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(QString message) : Exception(std::move(message)) {}
};

// An insert or update hit a primary key or unique constraint.
class EKeyViolation : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A write refused by a foreign key: the row it names in another table is
// missing, or another table still names the row removed.
class EForeignKeyViolation : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// An update or delete of a live dataset found no row to change (another
// user changed or deleted it since it was read).
class ERecordNotFound : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A statement gave up waiting for a row another transaction holds.
class ELockTimeout : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A transaction or savepoint ended by code that did not begin it (a
// programming error: no dialog, service or step ends its caller's work).
class ETransactionOwner : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

}  // namespace db

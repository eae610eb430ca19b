#pragma once
// Failures of the spreadsheet reader component. Their messages are the
// reader's own English texts and reach the user as they are.
#include "platform/Exception.h"

namespace xlsread {

class EXLSReadError : public Exception {
 public:
  using Exception::Exception;
};

// The error of an index outside one of the reader's lists (names, sheets,
// shared strings), as a list of texts reports it.
[[noreturn]] void RaiseListIndexError(qint64 index);

}  // namespace xlsread

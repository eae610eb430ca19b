#include "platform/ErrorReport.h"

#include <cstdio>

namespace {
ErrorHandler& Handler() {
  static ErrorHandler h;
  return h;
}
}  // namespace

void SetErrorHandler(ErrorHandler handler) { Handler() = std::move(handler); }

void ReportException(const std::exception& e) {
  if (Handler()) {
    Handler()(e);
    return;
  }
  std::fprintf(stderr, "%s\n", e.what());
}

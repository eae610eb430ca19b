#pragma once
// Raised for faults after which the program must not go on; the services of
// the central data module never catch it.
#include "platform/Exception.h"

class TFinalizationException : public Exception {
 public:
  using Exception::Exception;
};

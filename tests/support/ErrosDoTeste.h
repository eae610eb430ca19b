#pragma once
// What a test needs to look at errors: the message an action raises.
#include <QString>
#include <functional>

#include "platform/Erros.h"

namespace dvtest {

// Runs f and returns the message of the exception it raises ("" when none).
inline QString MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return ::MensagemDe(e);
  }
  return QString();
}

}  // namespace dvtest

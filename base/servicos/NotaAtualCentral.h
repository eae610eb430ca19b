#pragma once
// The note now shown in the service central's header, for windows of other
// modules that act on "the central's note" (the point of sale's coupon of a
// note). The central registers the answer at start; without a central, or
// with no note in its header, it is 0.
#include <QtGlobal>
#include <functional>

namespace servicos {

inline std::function<qint64()>& NotaAtualCentral() {
  static std::function<qint64()> f;
  return f;
}

inline qint64 NuNotaAtualCentral() { return NotaAtualCentral() ? NotaAtualCentral()() : 0; }

}  // namespace servicos

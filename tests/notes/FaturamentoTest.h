#pragma once
// The billing module made on the note-engine fixture: created on first use,
// after the test wrote its settings, with the wait between notes recorded
// instead of slept.
#include <memory>

#include "commercial/notes/dmFaturamento.h"
#include "tests/notes/MotorNotasTest.h"

class FaturamentoBaseTest : public MotorNotasTest {
 protected:
  void TearDown() override {
    fat_.reset();
    MotorNotasTest::TearDown();
  }
  TdmFaturamento& Fat() {
    if (!fat_) {
      fat_ = std::make_unique<TdmFaturamento>(*dm);
      fat_->Espera = [this](int ms) { esperas << ms; };
    }
    return *fat_;
  }
  std::unique_ptr<TdmFaturamento> fat_;
  QList<int> esperas;  // the waits asked between notes (ms)
};

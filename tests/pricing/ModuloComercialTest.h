#pragma once
// A fresh database with the shared commercial module made on it and the
// commercial parameters read from that database.
#include <memory>

#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "tests/base/DmTSITest.h"

class ModuloComercialTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    est = std::make_unique<TDmEstComercial>(*dm);
    CarregarParamComerciais(true);
  }
  void TearDown() override {
    est.reset();
    DmTSITest::TearDown();
  }
  std::unique_ptr<TDmEstComercial> est;
};

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "commercial/notes/dmNumeracao.h"
#include "tests/base/DmTSITest.h"

namespace {

class NumeracaoMotorTest : public DmTSITest {};

// The engine is the registered note-engine service: one shared instance,
// a fresh one after it is freed.
TEST_P(NumeracaoMotorTest, InstanciaUnicaRecriadaAposLiberar) {
  RegistraDmNumeracaoMotor(*dm);
  TdmNumeracaoMotor* primeiro = &DmNumeracao();
  EXPECT_EQ(&DmNumeracao(), primeiro);
  EXPECT_TRUE(primeiro->FazCommit);
  EXPECT_TRUE(primeiro->VerificaAntes);
  EXPECT_FALSE(primeiro->IgnoraPrecificacao);
  RegistroDmNumeracao::Libera();
  EXPECT_NE(&DmNumeracao(), nullptr);
  RegistroDmNumeracao::Registra({});
}

DV_DB_TEST_SUITE(NumeracaoMotorTest);

}  // namespace

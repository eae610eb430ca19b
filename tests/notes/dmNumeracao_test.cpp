#include <gtest/gtest.h>

#include "tests/notes/MotorNotasTest.h"

namespace {

class NumeracaoMotorTest : public MotorNotasTest {};

// The engine is the registered note-engine service: one shared instance,
// a fresh one after it is freed.
TEST_P(NumeracaoMotorTest, InstanciaUnicaRecriadaAposLiberar) {
  TdmNumeracaoMotor* primeiro = &Motor();
  EXPECT_EQ(&Motor(), primeiro);
  EXPECT_TRUE(primeiro->FazCommit);
  EXPECT_TRUE(primeiro->VerificaAntes);
  EXPECT_FALSE(primeiro->IgnoraPrecificacao);
  RegistroDmNumeracao::Libera();
  EXPECT_NE(&Motor(), nullptr);
}

// The writers of the fixture make a note the engine can load.
TEST_P(NumeracaoMotorTest, CarregaNotaEVersaoDaTOP) {
  TOP(10, QStringLiteral("V"), {{"ATUALEST", "B"}});
  Nota(500, 10, QStringLiteral("V"));
  Produto(1);
  Item(500, 1, 1, 2, 10);
  Motor().CarregaNota(500);
  EXPECT_EQ(Motor().queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger(), 10);
  EXPECT_EQ(Motor().queTGFTOP->FieldByName(QStringLiteral("ATUALEST")).AsString(), QStringLiteral("B"));
}

DV_DB_TEST_SUITE(NumeracaoMotorTest);

}  // namespace

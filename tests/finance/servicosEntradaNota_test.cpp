// The default product tax data per company and tinted-paint module that the
// taxes of notes and printing use until the note entry registers its own.
#include <gtest/gtest.h>

#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmSuvinil.h"
#include "tests/base/DmTSITest.h"

namespace {

class ServicosEntradaNotaTest : public DmTSITest {
 protected:
  void TearDown() override {
    RegistroImpostosProdutoEmpresa::Libera();
    DmTSITest::TearDown();
  }
};

TEST_P(ServicosEntradaNotaTest, ImpostosDoProprioProduto) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMICMS, TIPSUBST) VALUES "
                                 "(1, 'COM ST', 'S', 'C'), (2, 'SEM ICMS', 'N', 'N')"));
  TdmImpostosProdutoEmpresa& m = ImpostosProdutoEmpresa();
  EXPECT_EQ(m.TemICMSProduto(1, 1), QStringLiteral("S"));
  EXPECT_EQ(m.TipoSubstProduto(3, 1), QStringLiteral("C"));
  EXPECT_EQ(m.TemICMSProduto(1, 2), QStringLiteral("N"));
  EXPECT_EQ(m.TipoSubstProduto(1, 2), QStringLiteral("N"));
  EXPECT_EQ(m.TemICMSProduto(1, 99), QString());
}

TEST(ServicosEntradaNota, TintasAusente) {
  TdmSuvinil& s = RegistroDmSuvinil::Instancia();
  EXPECT_FALSE(s.VerificaDisponivel());
  EXPECT_TRUE(s.DescricaoBase(1, 1).isEmpty());
  EXPECT_TRUE(s.DescricaoColorantes(1, 1).isEmpty());
  RegistroDmSuvinil::Libera();
}

DV_DB_TEST_SUITE(ServicosEntradaNotaTest);

}  // namespace

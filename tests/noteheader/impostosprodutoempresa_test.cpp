// The per-company product, group and partner ICMS data: the company's own
// rows with EMPPRODIMPOST on, the product module's answers otherwise.
#include <gtest/gtest.h>

#include "commercial/noteheader/dmImpostosProdutoEmpresa.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// Product 1 (group 5, GRUPOICMS 40, TEMICMS "S", TIPSUBST "C", USOPROD "R")
// with a company-1 row (GRUPOICMS 41, TEMICMS null, TIPSUBST "N", USOPROD
// "V"); group 5 (GRUPOICMS 50); partner 100 with a company-1 row (60).
class AliquotasImpostosEmpresaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 5}, {"GRUPOICMS", 50}});
    Produto(1, {{"CODGRUPOPROD", 5}, {"GRUPOICMS", 40}, {"TIPSUBST", "C"}});
    Insere(QStringLiteral("TGFPEM"), {{"CODPROD", 1}, {"CODEMP", 1}, {"GRUPOICMS", 41}, {"TIPSUBST", "N"},
                                      {"USOPROD", "V"}});
    Parceiro(100);
    Insere(QStringLiteral("TGFPAEM"), {{"CODPARC", 100}, {"CODEMP", 1}, {"GRUPOICMS", 60}});
  }
  void TearDown() override {
    RegistroImpostosProdutoEmpresa::Registra({});
    MotorNotasTest::TearDown();
  }
  TdmImpostosProdutoEmpresaEmp& Modulo() {
    RegistraImpostosProdutoEmpresa();
    auto* m = dynamic_cast<TdmImpostosProdutoEmpresaEmp*>(&ImpostosProdutoEmpresa());
    EXPECT_NE(m, nullptr);
    return *m;
  }
};

// Overrides off: product, group and 0 for the partner, rows or not.
TEST_P(AliquotasImpostosEmpresaTest, SemChaveRespondeOProduto) {
  Insere(QStringLiteral("TGFGEM"), {{"CODGRUPOPROD", 5}, {"CODEMP", 1}, {"GRUPOICMS", 51}});
  TdmImpostosProdutoEmpresaEmp& m = Modulo();
  EXPECT_FALSE(m.UsaImpostosEmpresa());
  EXPECT_EQ(m.GrupoICMSProduto(1, 1), 40);
  EXPECT_EQ(m.TemICMSProduto(1, 1), QStringLiteral("S"));
  EXPECT_EQ(m.TipoSubstProduto(1, 1), QStringLiteral("C"));
  EXPECT_EQ(m.UsoProduto(1, 1), QStringLiteral("R"));
  EXPECT_EQ(m.GrupoICMSGrupo(1, 5), 50);
  EXPECT_EQ(m.GrupoICMSParceiro(1, 100), 0);
  EXPECT_FALSE(m.queProdutoEmpresa->Active());
}

// Overrides on: the company's row answers unchanged (a null TEMICMS is an
// empty text); another company, an unknown product or product 0 fall back
// to the product module's defaults.
TEST_P(AliquotasImpostosEmpresaTest, ComChaveRespondeALinhaDaEmpresa) {
  ParamLogico(QStringLiteral("EMPPRODIMPOST"), "S");
  Insere(QStringLiteral("TGFGEM"), {{"CODGRUPOPROD", 5}, {"CODEMP", 1}, {"GRUPOICMS", 51}});
  TdmImpostosProdutoEmpresaEmp& m = Modulo();
  EXPECT_TRUE(m.TemGruposEmpresa());
  EXPECT_EQ(m.GrupoICMSProduto(1, 1), 41);
  EXPECT_EQ(m.TemICMSProduto(1, 1), QString());
  EXPECT_EQ(m.TipoSubstProduto(1, 1), QStringLiteral("N"));
  EXPECT_EQ(m.UsoProduto(1, 1), QStringLiteral("V"));
  EXPECT_EQ(m.GrupoICMSGrupo(1, 5), 51);
  EXPECT_EQ(m.GrupoICMSParceiro(1, 100), 60);

  EXPECT_EQ(m.GrupoICMSProduto(2, 1), 40);
  EXPECT_EQ(m.TemICMSProduto(2, 1), QStringLiteral("S"));
  EXPECT_EQ(m.GrupoICMSGrupo(2, 5), 50);
  EXPECT_EQ(m.GrupoICMSParceiro(2, 100), 0);
  EXPECT_EQ(m.TemICMSProduto(1, 99), QStringLiteral("N"));
  EXPECT_EQ(m.TemICMSProduto(1, 0), QString());
  EXPECT_EQ(m.GrupoICMSProduto(1, 99), 0);
  EXPECT_EQ(m.UsoProduto(1, 99), QString());
}

// The row stays open while the key holds: a change in between is not seen
// until another key is asked.
TEST_P(AliquotasImpostosEmpresaTest, LinhaReaproveitadaParaAMesmaChave) {
  ParamLogico(QStringLiteral("EMPPRODIMPOST"), "S");
  TdmImpostosProdutoEmpresaEmp& m = Modulo();
  EXPECT_EQ(m.GrupoICMSProduto(1, 1), 41);
  Exec(QStringLiteral("UPDATE TGFPEM SET GRUPOICMS = 42"));
  EXPECT_EQ(m.TipoSubstProduto(1, 1), QStringLiteral("N"));
  EXPECT_EQ(m.GrupoICMSProduto(1, 1), 41);
  EXPECT_EQ(m.GrupoICMSProduto(2, 1), 40);
  EXPECT_EQ(m.GrupoICMSProduto(1, 1), 42);
}

// Without group rows at creation the group answer never asks TGFGEM (a row
// added later is not seen).
TEST_P(AliquotasImpostosEmpresaTest, SemGruposPorEmpresaNaoConsulta) {
  ParamLogico(QStringLiteral("EMPPRODIMPOST"), "S");
  TdmImpostosProdutoEmpresaEmp& m = Modulo();
  EXPECT_FALSE(m.TemGruposEmpresa());
  Insere(QStringLiteral("TGFGEM"), {{"CODGRUPOPROD", 5}, {"CODEMP", 1}, {"GRUPOICMS", 51}});
  EXPECT_EQ(m.GrupoICMSGrupo(1, 5), 50);
  EXPECT_FALSE(m.queGrupoEmpresa->Active());
}

// The service's default (no module registered) answers from the product,
// the group and 0 for the partner.
TEST_P(AliquotasImpostosEmpresaTest, PadraoDoServico) {
  RegistroImpostosProdutoEmpresa::Registra({});
  TdmImpostosProdutoEmpresa& s = ImpostosProdutoEmpresa();
  EXPECT_EQ(s.GrupoICMSProduto(1, 1), 40);
  EXPECT_EQ(s.UsoProduto(1, 1), QStringLiteral("R"));
  EXPECT_EQ(s.GrupoICMSGrupo(1, 5), 50);
  EXPECT_EQ(s.GrupoICMSGrupo(1, 9), 0);
  EXPECT_EQ(s.GrupoICMSParceiro(1, 100), 0);
  EXPECT_EQ(s.GrupoICMSProduto(1, 99), 0);
}

DV_DB_TEST_SUITE(AliquotasImpostosEmpresaTest);

}  // namespace

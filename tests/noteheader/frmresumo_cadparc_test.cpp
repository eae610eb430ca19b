// The header's "Cadastrar Parceiro (resumido)...": the registration is
// opened on the note's partner and, on OK, the note takes the code it
// answers; a cancelled registration leaves the note as it was.
#include <gtest/gtest.h>

#include "base/servicos/IFrmParceiro.h"
#include "base/TovQuery.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoParceiro.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"

namespace {

class CadastroRespondido : public TfrmParceiro {
 public:
  using TfrmParceiro::TfrmParceiro;
  bool AbrirCadastro(qint64 codParc) override {
    aberto = codParc;
    CodParc = responde;
    return responde != 0;
  }
  static inline qint64 aberto = -1, responde = 0;
};

class PartnerRegistrationHeader : public ResumoTest {
 protected:
  void TearDown() override {
    RegistroFrmParceiro::Registra(nullptr);
    ResumoTest::TearDown();
  }
};

TEST_P(PartnerRegistrationHeader, TheNewCodeGoesIntoTheNote) {
  Parceiro(1);
  Parceiro(77);
  TOP(10, "P", {{"ATUALFIN", 0}, {"TIPATUALFIN", "I"}});
  Nota(5, 10, "P");
  RegistroFrmParceiro::Registra([] { return new CadastroRespondido(QCoreApplication::instance()); });
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  CadastroRespondido::responde = 0;
  CadastraParceiroResumido(*p);
  EXPECT_EQ(CadastroRespondido::aberto, 1);
  EXPECT_EQ(p->dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 1);
  CadastroRespondido::responde = 77;
  CadastraParceiroResumido(*p);
  EXPECT_EQ(p->dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 77);
}

DV_DB_TEST_SUITE(PartnerRegistrationHeader);

}  // namespace

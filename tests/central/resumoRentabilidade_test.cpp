// The header's "Análise de Rentabilidade...": the read-only analysis for
// the logged user, the editable one when the user asks for it and the
// note's operation type allows it; disabled while no analysis is installed.
#include <gtest/gtest.h>

#include <QAction>

#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "tests/noteheader/ResumoTest.h"

namespace resumo_rentabilidade_test {

class AnaliseGravada : public TAnaliseRentabilidade {
 public:
  explicit AnaliseGravada(QStringList& chamadas) : chamadas_(chamadas) {}
  void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) override {
    chamadas_ << QStringLiteral("leitura %1 %2").arg(nuNota).arg(codUsu);
  }
  void ExibirAnaliseRentabilidadeEdicao(qint64 nuNota) override { chamadas_ << QStringLiteral("edicao %1").arg(nuNota); }

 private:
  QStringList& chamadas_;
};

class HeaderDialogsRentabilidadeTest : public ResumoTest {
 protected:
  void TearDown() override {
    RegistroAnaliseRentabilidade::Registra({});
    ResumoTest::TearDown();
  }
};

TEST_P(HeaderDialogsRentabilidadeTest, ReadOnlyOrEditableAnalysis) {
  TOP(10, QStringLiteral("P"));
  Nota(5, 10, QStringLiteral("P"));
  {
    auto sem = Cria('P');
    QAction* entrada = sem->Entrada(QStringLiteral("Análise de Rentabilidade..."));
    ASSERT_NE(entrada, nullptr);
    EXPECT_FALSE(entrada->isEnabled()) << "no analysis installed";
  }
  QStringList chamadas;
  RegistroAnaliseRentabilidade::Registra([&chamadas] { return new AnaliseGravada(chamadas); });
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_TRUE(p->Entrada(QStringLiteral("Análise de Rentabilidade..."))->isEnabled());
  p->popAnaliseRentabilidadeClick();
  // The TOP allows the editable analysis, but the user did not ask for it.
  Exec(QStringLiteral("UPDATE TGFTOP SET EDITANALISERENTAB = 'S' WHERE CODTIPOPER = 10"));
  p->popAnaliseRentabilidadeClick();
  ParamLogico(QStringLiteral("EXIBRENTNOTACAC"), "S");
  p->popAnaliseRentabilidadeClick();
  EXPECT_EQ(chamadas, (QStringList{QStringLiteral("leitura 5 -1"), QStringLiteral("leitura 5 -1"),
                                   QStringLiteral("edicao 5")}));
}

DV_DB_TEST_SUITE(HeaderDialogsRentabilidadeTest);

}  // namespace resumo_rentabilidade_test

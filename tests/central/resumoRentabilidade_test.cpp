// The header's "Análise de Rentabilidade...": the read-only analysis for
// the logged user, the editable one when the user asks for it and the
// note's operation type allows it; disabled while no analysis is installed.
// Its "Liberar Limites...": the release frame's window while releases go
// through TSILIB, else the service central's release dialog.
#include <gtest/gtest.h>

#include <QAction>

#include "base/DmTSI.h"
#include "base/security/frmLibera.h"
#include "base/servicos/ExibeLiberacaoLimites.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "commercial/central/frmSenhaLiberacao.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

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
    RegistroLiberacaoLimites::Registra({});
    ExecutaSenhaLiberacao = [](TfrmSenhaLiberacao& d) { return d.exec(); };
    TfrmLibera::ExecutaModal = [](TfrmLibera& j) { return j.exec(); };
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

TEST_P(HeaderDialogsRentabilidadeTest, LiberarLimitesPeloEsquemaEmUso) {
  TOP(10, QStringLiteral("P"));
  Nota(5, 10, QStringLiteral("P"));
  ParamLogico(QStringLiteral("DV_LIBTSILIB"), "N");
  dm->CarregaChavesDV();
  {
    auto sem = Cria('P');
    QAction* entrada = sem->Entrada(QStringLiteral("Liberar Limites..."));
    ASSERT_NE(entrada, nullptr);
    EXPECT_EQ(entrada->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_FALSE(entrada->isEnabled()) << "no release dialog installed";
    EXPECT_FALSE(entrada->toolTip().isEmpty());
  }
  RegistraLiberacaoLimites(*dm);
  QList<qint64> notas;
  ExecutaSenhaLiberacao = [&](TfrmSenhaLiberacao& d) {
    notas << d.NuNota;
    // The manager releases the price-table date: the header reads it again.
    Exec(QStringLiteral("INSERT INTO TGFLIB (NUNOTA, CODUSU, LIBERACOES) VALUES (%1, 0, 'Dt=46372;')").arg(d.NuNota));
    return 0;
  };
  int janelas = 0;
  TfrmLibera::ExecutaModal = [&](TfrmLibera&) {
    ++janelas;
    return 0;
  };
  auto p = Cria('P');
  EXPECT_TRUE(p->Entrada(QStringLiteral("Liberar Limites..."))->isEnabled());
  EXPECT_EQ(dvtest::MensagemDe([&] { p->mnuLiberacaoClick(); }), QStringLiteral("Confirme o cabeçalho primeiro."));
  EXPECT_TRUE(notas.isEmpty());
  p->AbrirNota(5, QLatin1Char('P'));
  p->mnuLiberacaoClick();
  EXPECT_EQ(notas, (QList<qint64>{5}));
  EXPECT_EQ(janelas, 0);
  EXPECT_EQ(p->LiberacaoData, 46372);

  // With releases through TSILIB, the release frame's window for the note.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'DV_LIBTSILIB'"));
  dm->CarregaChavesDV();
  p->mnuLiberacaoClick();
  EXPECT_EQ(janelas, 1);
  EXPECT_EQ(notas.size(), 1);
}

DV_DB_TEST_SUITE(HeaderDialogsRentabilidadeTest);

}  // namespace resumo_rentabilidade_test

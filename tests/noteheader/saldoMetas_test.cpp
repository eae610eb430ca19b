// "Exibir Saldo Metas..." of the note header opens the budget results of
// the note once the goals module is there.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "services/goals/forms/filAcum.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Fotos.h"

namespace saldoMetas_test {

class ResumoSaldoMetas : public ResumoTest {
 protected:
  // ExecutaModal is shared by the whole program, and the test leaves in it a lambda that refers to
  // its own local list. Both it and the registration go back to their plain state before the base
  // class tears down.
  void TearDown() override {
    RegistroFilAcum::Registra({});
    TfilAcumJanela::ExecutaModal = [](TfilAcumJanela& j) { return j.exec(); };
    ResumoTest::TearDown();
  }
};

TEST_P(ResumoSaldoMetas, ExibirSaldoMetasMostraOsResultados) {
  TOP(30, "C", {{"ATUALFIN", -1}});
  Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 3}, {"DESCRMETA", "DESPESAS"}, {"ATIVO", "S"}, {"TIPMETA", "F"},
                                    {"TIPODATA", "N"}, {"PERIODO", 4}, {"NATUREZA", 1}, {"TIPVLR", "V"}});
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 3}, {"CODTIPOPER", 30}, {"RECDESP", -1}, {"COMPROMISSO", "N"}});
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 3}, {"DTREF", Dt(2026, 12, 1)}, {"CODNAT", 1}, {"PREVDESP", 800}});
  Nota(9, 30, "C", {{"VLRNOTA", 120}});
  RegistraFilAcum();
  QStringList vistos;
  // Takes the place of exec(), which would wait for a user: the form is shown, its title and
  // labels are read while it is alive, and 0 is returned at once.
  TfilAcumJanela::ExecutaModal = [&](TfilAcumJanela& j) {
    j.show();
    vistos << j.windowTitle() << j.labVlrPrev->text() << j.labVlrSaldo->text();
    dvtest::Foto(j, "resumo_saldo_metas.png");
    return 0;
  };
  auto c = Cria('C');
  c->AbrirNota(9, QLatin1Char('C'));
  c->popResumoPopup();
  QAction* a = c->Entrada(QStringLiteral("Exibir Saldo Metas..."));
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->isEnabled());
  a->trigger();
  // Comparing the whole list also proves that the form opened exactly once. The note's 120 does
  // not lower the balance.
  EXPECT_EQ(vistos, (QStringList{QStringLiteral("Resultados do Orçamento"), QStringLiteral("800,00"), QStringLiteral("800,00")}));
}

DV_DB_TEST_SUITE(ResumoSaldoMetas);

}  // namespace saldoMetas_test

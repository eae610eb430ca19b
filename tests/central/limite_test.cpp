// The weekly-limit window of the service central driven offscreen: a note
// refused by the weekly limit shows the partner's groups of that week
// (Sunday to Saturday) with their limits and consumption.
// With DV_SCREENSHOT_DIR set the window is saved there.
#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>

#include "base/servicos/frmLimiteVodeDuzu.h"
#include "commercial/central/frmLimiteVodeDuzu.h"
#include "commercial/noteheader/dmDezi.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace limite_test {

class HeaderDialogsLimiteJanelaTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    RegistraLimiteVodeDuzu(*dm);
    ParamInteiro(QStringLiteral("TABFUNCCOCA"), 5);
    Parceiro(1, {{"CODTAB", 5}, {"LIMCRED", 1000}});
    Parceiro(2, {{"CODTAB", 5}, {"LIMCRED", 1000}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 10}, {"DESCRGRUPOPROD", "REFRIGERANTES"}, {"LIMCURVA_C", 2}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 11}, {"DESCRGRUPOPROD", "SUCOS"}, {"LIMCURVA_C", 5}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 20}, {"DESCRGRUPOPROD", "OUTROS"}, {"LIMCURVA_C", 0}});
    Produto(100, {{"CODGRUPOPROD", 10}, {"ESTMAX", 12}});
    Produto(110, {{"CODGRUPOPROD", 11}, {"ESTMAX", 6}});
    Produto(200, {{"CODGRUPOPROD", 20}, {"ESTMAX", 1}});
    TOP(1, QStringLiteral("V"));
    TOP(2, QStringLiteral("D"));
  }
  void TearDown() override {
    TfrmLimiteVodeDuzuJanela::ExecutaModal = [](TfrmLimiteVodeDuzuJanela& d) { return d.exec(); };
    RegistroLimiteVodeDuzu::Registra({});
    ResumoTest::TearDown();
  }
  // A note of one item of a partner on a day of December 2026.
  void Compra(qint64 nuNota, int dia, int codProd, double qtd, int codParc = 1, bool devolucao = false) {
    Nota(nuNota, devolucao ? 2 : 1, devolucao ? QStringLiteral("D") : QStringLiteral("V"),
         {{"CODPARC", codParc}, {"DTNEG", Dt(2026, 12, dia)}});
    Item(nuNota, 1, codProd, qtd, 1);
  }
};

TEST_P(HeaderDialogsLimiteJanelaTest, RecusaMostraOsGruposDaSemana) {
  Compra(1, 6, 100, 24);                  // Sunday: the limit of 2 itself
  Compra(2, 9, 110, 12);                  // 2 of 5
  Compra(3, 10, 110, 6, 1, true);         // a return: 1 less
  Compra(4, 9, 200, 50);                  // a group without a limit
  Compra(5, 5, 110, 60);                  // the Saturday before: another week
  Compra(6, 9, 100, 60, 2);               // another partner
  Compra(7, 12, 100, 6);                  // Saturday: half a unit over

  QStringList linhas;
  QString titulo;
  TfrmLimiteVodeDuzuJanela::ExecutaModal = [&](TfrmLimiteVodeDuzuJanela& d) {
    titulo = d.windowTitle();
    for (int l = 0; l < d.grdGrupos->rowCount(); ++l) {
      QStringList c;
      for (int k = 0; k < d.grdGrupos->columnCount(); ++k) c << d.grdGrupos->item(l, k)->text();
      linhas << c.join(QLatin1Char('|'));
    }
    dvtest::Foto(d, "frmLimiteVodeDuzu.png");
    return 1;
  };
  EXPECT_NO_THROW(TdmDezi(*dm).ValidaLimite(2));
  EXPECT_TRUE(linhas.isEmpty());
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmDezi(*dm).ValidaLimite(7); }), QStringLiteral("Limite de Zuvo excedido."));
  EXPECT_EQ(titulo, QStringLiteral("Limite Zuvo"));
  // Only the groups of the refused note's products.
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("2|2,50|REFRIGERANTES")}));

  // A week of returns only shows a negative consumption.
  Compra(8, 16, 110, 12, 1, true);
  TfrmLimiteVodeDuzuJanela janela;
  janela.Carrega(*dm, 8, 1, QDate(2026, 12, 19));
  ASSERT_EQ(janela.grdGrupos->rowCount(), 1);
  EXPECT_EQ(janela.grdGrupos->item(0, 1)->text(), QStringLiteral("-2,00"));
}

DV_DB_TEST_SUITE(HeaderDialogsLimiteJanelaTest);

}  // namespace limite_test

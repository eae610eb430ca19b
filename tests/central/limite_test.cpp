// The weekly-limit window of the service central driven offscreen: a note
// refused by the weekly limit shows the partner's groups of that week
// (Sunday to Saturday) with their limits and consumption.
// With DV_SCREENSHOT_DIR set the window is saved there.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include "base/f1DBSD.h"
#include "platform/db/MemoryTable.h"

#include "base/servicos/IFrmLimiteVodeDuzu.h"
#include "commercial/central/frmLimiteVodeDuzu.h"
#include "commercial/notes/dmDezi.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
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
    linhas = d.TextoLinhas();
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
  EXPECT_EQ(janela.TextoLinhas(), (QStringList{QStringLiteral("5|-2,00|SUCOS")}));
}

// The window's navigator moves over the groups and edits only the window's
// own copy: the week's consumption as read again is what it was.
TEST_P(HeaderDialogsLimiteJanelaTest, NavegadorEditaSoACopiaDaJanela) {
  Compra(1, 6, 100, 24);
  Nota(2, 1, QStringLiteral("V"), {{"CODPARC", 1}, {"DTNEG", Dt(2026, 12, 9)}});
  Item(2, 1, 100, 12, 1);
  Item(2, 2, 110, 12, 1);
  TfrmLimiteVodeDuzuJanela janela;
  janela.Carrega(*dm, 2, 1, QDate(2026, 12, 9));
  EXPECT_FALSE(janela.btnCancela->isVisibleTo(&janela));
  EXPECT_FALSE(janela.btnHelp->isVisibleTo(&janela));
  EXPECT_EQ(janela.btnOK->text(), QStringLiteral("&Ok"));
  auto botao = [&](const char* nome) { return janela.dbnLimite->findChild<QToolButton*>(QLatin1String(nome)); };
  EXPECT_FALSE(botao("nbRefresh")->isVisibleTo(&janela));
  for (const char* b : {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel"})
    EXPECT_TRUE(botao(b)->isVisibleTo(&janela)) << b;
  const QStringList antes{QStringLiteral("2|3,00|REFRIGERANTES"), QStringLiteral("5|2,00|SUCOS")};
  ASSERT_EQ(janela.TextoLinhas(), antes);

  db::DataSet& q = *janela.queLimiteZuvo;
  EXPECT_FALSE(botao("nbPrior")->isEnabled());
  janela.dbnLimite->BtnClick(QStringLiteral("nbLast"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("DESCRGRUPOPROD")).AsString(), QStringLiteral("SUCOS"));
  EXPECT_FALSE(botao("nbNext")->isEnabled());
  janela.dbnLimite->BtnClick(QStringLiteral("nbEdit"));
  EXPECT_TRUE(botao("nbPost")->isEnabled());
  q.FieldByName(QStringLiteral("CONSUMIDO")).SetAsFloat(9);
  janela.dbnLimite->BtnClick(QStringLiteral("nbPost"));
  janela.dbnLimite->BtnClick(QStringLiteral("nbFirst"));
  janela.dbnLimite->BtnClick(QStringLiteral("nbDelete"));
  EXPECT_EQ(janela.TextoLinhas(), (QStringList{QStringLiteral("5|9,00|SUCOS")}));

  TfrmLimiteVodeDuzuJanela outra;
  outra.Carrega(*dm, 2, 1, QDate(2026, 12, 9));
  EXPECT_EQ(outra.TextoLinhas(), antes);
}

DV_DB_TEST_SUITE(HeaderDialogsLimiteJanelaTest);

}  // namespace limite_test

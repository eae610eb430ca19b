/*
 * Checks how screens are made from a class name and how they talk to the main window. A factory is
 * registered under a name, and the window's AbreTelaPorClasse opens a screen by that name. The
 * first TJanelaPrincipalMdi alive becomes the main window of the process, which
 * EnviaMensagemPrincipal looks up to deliver a widget to its callbacks. Registry and reference are
 * shared by the process, so the tests remove the classes they register and keep their windows in
 * local scopes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>

#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JanelaPrincipal.h"

namespace {

// Factory used for the registered names. The object name lets a test see that the widget came from
// here, and the parent it is given owns it.
QWidget* Rotulo(QWidget* pai) {
  auto* l = new QLabel(QStringLiteral("tela"), pai);
  l->setObjectName(QStringLiteral("telaCriada"));
  return l;
}

TEST(RegistroClasses, CriaPorNomeSemDistinguirCaixa) {
  ui::RegistraClasse(QStringLiteral("TfrmRegistroTeste"), Rotulo);
  EXPECT_TRUE(ui::ClasseRegistrada(QStringLiteral("TFRMREGISTROTESTE")));
  QWidget pai;
  QWidget* tela = ui::CriaPorNome(QStringLiteral("tfrmregistroteste"), &pai);
  ASSERT_NE(tela, nullptr);
  EXPECT_EQ(tela->parent(), &pai);
  EXPECT_EQ(tela->objectName(), QStringLiteral("telaCriada"));

  // An unknown name gives a null pointer, whereas a blank name or an empty factory is refused with
  // an exception at registration.
  EXPECT_EQ(ui::CriaPorNome(QStringLiteral("TfrmInexistente"), &pai), nullptr);
  EXPECT_FALSE(ui::ClasseRegistrada(QStringLiteral("TfrmInexistente")));
  EXPECT_THROW(ui::RegistraClasse(QStringLiteral("  "), Rotulo), Exception);
  EXPECT_THROW(ui::RegistraClasse(QStringLiteral("TfrmSemFabrica"), ui::FabricaClasse()), Exception);

  ui::RemoveClasse(QStringLiteral("TfrmRegistroTeste"));
  EXPECT_FALSE(ui::ClasseRegistrada(QStringLiteral("TfrmRegistroTeste")));
}

TEST(JanelaPrincipal, ReferenciaDoProcessoAbreTelasEConta) {
  EXPECT_EQ(ui::JanelaPrincipal(), nullptr);
  // Without a main window the message reports false instead of failing.
  EXPECT_FALSE(ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS));
  {
    ui::TJanelaPrincipalMdi janela;
    ui::TJanelaPrincipalMdi outra;  // the first one stays the main window
    EXPECT_EQ(ui::JanelaPrincipal(), &janela);

    ui::RegistraClasse(QStringLiteral("TfrmJanelaTeste"), Rotulo);
    EXPECT_EQ(janela.QuantidadeTelas(), 0);
    QWidget* tela = janela.AbreTelaPorClasse(QStringLiteral("TfrmJanelaTeste"));
    ASSERT_NE(tela, nullptr);
    EXPECT_EQ(janela.QuantidadeTelas(), 1);
    // A screen that could not be created must not be counted.
    EXPECT_EQ(janela.AbreTelaPorClasse(QStringLiteral("TfrmInexistente")), nullptr);
    EXPECT_EQ(janela.QuantidadeTelas(), 1);
    ui::RemoveClasse(QStringLiteral("TfrmJanelaTeste"));

    // The open-screens table is open from the start with its two fields.
    EXPECT_TRUE(janela.TelasAbertas().Active());
    EXPECT_EQ(janela.TelasAbertas().FieldByName(QStringLiteral("memCaption")).Size(), 100);
    EXPECT_NE(janela.TelasAbertas().FindField(QStringLiteral("memForm")), nullptr);
  }
  // Locals die in reverse order: the second window goes first, then the main one, and the
  // reference ends up empty.
  EXPECT_EQ(ui::JanelaPrincipal(), nullptr);
}

TEST(JanelaPrincipal, MensagensDasTelas) {
  ui::TJanelaPrincipalMdi janela;
  QWidget favorito, grade;
  QWidget* recebido1035 = nullptr;
  QWidget* recebido1048 = nullptr;
  janela.AoAdicionarFavorito = [&](QWidget* t) { recebido1035 = t; };
  janela.AoDuploCliqueGrade = [&](QWidget* t) { recebido1048 = t; };
  EXPECT_EQ(ui::MSG_ADICIONA_FAVORITOS, 1035);
  EXPECT_EQ(ui::MSG_DUPLO_CLIQUE_GRADE, 1048);
  // The numbers are sent as literals, so the checks above tie them to their constants. The first
  // call finds the window by itself, the second is given its target.
  EXPECT_TRUE(ui::EnviaMensagemPrincipal(1035, &favorito));
  EXPECT_TRUE(ui::EnviaMensagem(&janela, 1048, &grade));
  EXPECT_EQ(recebido1035, &favorito);
  EXPECT_EQ(recebido1048, &grade);
  // Print and preview are for screens: the main window does not take them,
  // and a plain widget takes no message at all.
  EXPECT_EQ(ui::MSG_IMPRIMIR, 1029);
  EXPECT_EQ(ui::MSG_VISUALIZAR, 1031);
  EXPECT_FALSE(ui::EnviaMensagemPrincipal(ui::MSG_IMPRIMIR));
  EXPECT_FALSE(ui::EnviaMensagem(&grade, ui::MSG_VISUALIZAR));
}

TEST(JanelaPrincipal, EventoPrincipalSegueSeuObjeto) {
  ui::TJanelaPrincipalMdi janela;
  int chamadas = 0;
  EXPECT_FALSE(janela.ChamaEventoPrincipal());
  {
    QObject dono;
    // The second argument ties the routine to the lifetime of dono, which ends with this block.
    janela.SetEventoPrincipal([&] { ++chamadas; }, &dono);
    EXPECT_EQ(janela.ObjetoEventoPrincipal(), &dono);
    EXPECT_TRUE(janela.ChamaEventoPrincipal());
  }
  // Its object is gone: the routine is not called any more.
  EXPECT_FALSE(janela.ChamaEventoPrincipal());
  EXPECT_EQ(chamadas, 1);
  // With no object given, the routine has no lifetime to follow and stays callable until an empty
  // one replaces it.
  janela.SetEventoPrincipal([&] { ++chamadas; }, nullptr);
  EXPECT_TRUE(janela.ChamaEventoPrincipal());
  janela.SetEventoPrincipal({}, nullptr);
  EXPECT_FALSE(janela.ChamaEventoPrincipal());
  EXPECT_EQ(chamadas, 2);
}

}  // namespace

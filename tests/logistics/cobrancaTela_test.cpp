// The storage billing window opened from the main window's menu and driven
// without a person: a run over March, its message, and "Parar" after the
// first of two contracts, finished by running again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "logistics/storage/forms/frmCobQuebraTec.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/CobrancaTest.h"
#include "tests/support/Fotos.h"

namespace cobrancaTela_test {

// Drives the billing window through the real menu: the fixture registers the screen in a menu
// model and a service factory, the test builds a main window on that model, triggers the menu
// entry and clicks the form's own buttons. Results are read from the scripted dialogs' last text
// and from the database. The logged user and the access list live in the shared dm, so they must
// be set before a main window is built and are reset at the end.
class StorageServicesTela : public CobrancaTest {
 protected:
  void SetUp() override {
    CobrancaTest::SetUp();
    RegistraTelasCobQuebraTec(modelo);
    Motor();
    // The factory builds the services on the fixture's dm, so it may only be called while this
    // fixture is alive.
    RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
  }
  void TearDown() override {
    // The class registry outlives the fixture, and SetUp registers the screen anew for each test
    // run.
    ui::RemoveClasse(QStringLiteral("TfrmCobQuebraTec"));
    CobrancaTest::TearDown();
  }
  // Finds the entry by the class name kept in the action's property, not by its caption. Returns
  // nullptr when no entry carries that name, when no child window became active, or when the
  // active one is another form.
  TfrmCobQuebraTec* Abre(TfrmPrincipal& principal) {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String("TfrmCobQuebraTec")) {
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
        return sub ? qobject_cast<TfrmCobQuebraTec*>(sub->widget()) : nullptr;
      }
    return nullptr;
  }
  // Main windows keep a pointer to this model; as locals of the test body they are destroyed
  // before it.
  TModeloMenu modelo;
};

TEST_P(StorageServicesTela, CobrancaPeloMenuEParar) {
  // A second contract 11 of the same partner, product 7 only.
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 11}, {"CODPARC", 5}, {"CODEMP", 1}, {"CODMOEDA", 2}, {"NUNOTA", 600},
                                    {"ATIVO", "S"}, {"DTCONTRATO", Dt(2026, 1, 1)}});
  Insere(QStringLiteral("TCSPSC"), {{"NUMCONTRATO", 11}, {"CODPROD", 7}, {"KITSERVICOS", "N"}, {"UNIDCONVERSAO", 60}});
  Insere(QStringLiteral("TGASAL"), {{"NUMCONTRATO", 11}, {"CODPROD", 7}, {"CODPARC", 5}, {"CODLOCAL", 0},
                                    {"REFERENCIA", Dt(2026, 3, 1)}, {"SALDO", 6000}});
  Insere(QStringLiteral("TCSPRE"), {{"NUMCONTRATO", 11}, {"CODPROD", 7}, {"CODSERV", 92}, {"REFERENCIA", Dt(2026, 1, 1)},
                                    {"VALOR", 0.6}});
  EXPECT_EQ(modelo.ClassesDoCodigo(kCodigoTelaCobQuebraTec), QStringList{QStringLiteral("TFRMCOBQUEBRATEC")});
  // User 5 sees the entry only with the window's right.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMCOBQUEBRATEC=000000")};
  {
    // The inner scope destroys this window before the rights change; the second one is built under
    // the new list.
    TfrmPrincipal semDireito(nullptr, &modelo);
    EXPECT_EQ(Abre(semDireito), nullptr);
  }
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMCOBQUEBRATEC=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  TfrmCobQuebraTec* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Cobrança de Armazenagem e Quebra Técnica"));
  ui::ScopedScript ui;
  f->btnGerar->click();
  // With both dates still empty the run stops at this message.
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Período deve ser informado."));
  f->datIni->SetValue(os::EncodeDate(2026, 3, 1));
  f->datFim->SetValue(os::EncodeDate(2026, 3, 31));
  f->pesParceiro->SetText(QStringLiteral("5"));
  dvtest::Foto(principal, "cobranca_quebra_tecnica.png");
  // "Parar" pressed while the first contract is reported.
  QObject::connect(f->barProgresso, &QProgressBar::valueChanged, f, [f](int v) {
    // The slot runs inside the click on btnGerar below, so the stop arrives in the middle of that
    // run.
    if (v == 1) f->btnParar->click();
  });
  f->btnGerar->click();
  // A stopped run still ends with the success message, counting only what it had generated.
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Geração de Armazenagem/Quebra Técnica efetuada com sucesso.\r\n"
                                                     "Qtd Armazenagens: 4\r\nQtd Quebras.....: 2"));
  EXPECT_TRUE(f->btnGerar->isEnabled());
  EXPECT_FALSE(f->btnParar->isEnabled());
  // Contract 11 has no such note yet, so the stop took effect before the second contract.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUMCONTRATO = 11 AND CODTIPOPER = 62")).toInt(), 0);
  // Left connected, the slot would press btnParar again when the next run's progress reaches 1.
  QObject::disconnect(f->barProgresso, nullptr, f, nullptr);
  f->btnGerar->click();
  // Only the remainder is counted: 2 and 0 after the earlier 4 and 2, so what was already billed
  // is not generated twice.
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Geração de Armazenagem/Quebra Técnica efetuada com sucesso.\r\n"
                                                     "Qtd Armazenagens: 2\r\nQtd Quebras.....: 0"));
  EXPECT_FALSE(RegistroDmArm::Instancia().CobrancaArmazenagem());
  // The filters are kept for the user.
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  QStringList lista;
  // Read while user 5 is still logged in, since the settings are looked up by user; the key
  // differs from the form's class name.
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("frmQuebraTec"), lista);
  EXPECT_TRUE(lista.contains(QStringLiteral("pesParceiro=5")));
  dm->CodUsuLogado = 0;
  dm->ListaAcessos.clear();
}

DV_DB_TEST_SUITE(StorageServicesTela);

}  // namespace cobrancaTela_test

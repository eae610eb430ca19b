// The printer's settings and the library check as an operator meets them:
// opened from the main window's menu, the control rules, the save, and the
// check listing what the station lacks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/module/forms/frmConfigECF.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/module/forms/frmValidaDll.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"

namespace telasEcf_test {

class TelasEcf : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    TConfigEcf::PastaSistemaTeste = [this] { return pasta.path(); };
    TConfigEcf::PastaProgramaTeste = [this] { return pasta.path(); };
    for (const char* k : {"Marca", "Porta", "Path", "Simulador"}) os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    pos::RegistraTelasEcf(modelo);
  }
  void TearDown() override {
    pos::RegistraJanelaValidaDll(nullptr);
    for (const char* c : {"TfrmConfigECF", "TfrmValidaDll"}) ui::RemoveClasse(QString::fromLatin1(c));
    for (const char* k : {"Marca", "Porta", "Path", "Rede", "Servidor", "mfd", "PoucoPapel", "CupomAdicional", "Log",
                          "TempoResposta", "Emulador"})
      os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    TConfigEcf::PastaSistemaTeste = nullptr;
    TConfigEcf::PastaProgramaTeste = nullptr;
    DmTSITest::TearDown();
  }
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) { return dvtest::AbreDoMenu(principal, classe); }
  QTemporaryDir pasta;
  TModeloMenu modelo;
};

TEST_P(TelasEcf, ConfiguracaoEValidacaoPeloMenu) {
  EXPECT_EQ(modelo.ClassesDoCodigo(20106), QStringList{QStringLiteral("TFRMCONFIGECF")});
  EXPECT_EQ(modelo.ClassesDoCodigo(20109), QStringList{QStringLiteral("TFRMVALIDADLL")});
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();

  // A station never configured and without vendor files says how to do it.
  auto* config = qobject_cast<TfrmConfigECF*>(AbreDoMenu(principal, QStringLiteral("TfrmConfigECF")));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->windowTitle(), QString::fromUtf8("Configurações ECF"));
  ASSERT_FALSE(script.script.Texts().isEmpty());
  EXPECT_TRUE(script.script.Texts().last().startsWith(QString::fromUtf8("O ECF não está configurado. \r\n")));
  EXPECT_EQ(config->cmbMarca->currentText(), QStringLiteral("BEMATECH"));
  EXPECT_TRUE(config->grpAcesso->isEnabled());
  EXPECT_EQ(config->cmbPorta->count(), 9);

  // URANO: no network access, no USB, no detail-tape box, the emulator allowed.
  config->chkRede->setChecked(true);
  EXPECT_TRUE(config->chkCliente->isChecked());
  config->chkServidor->setChecked(true);
  EXPECT_FALSE(config->chkCliente->isChecked());
  EXPECT_FALSE(config->chkLocal->isChecked());
  config->cmbMarca->setCurrentText(QStringLiteral("URANO"));
  EXPECT_FALSE(config->grpAcesso->isEnabled());
  EXPECT_TRUE(config->chkLocal->isChecked());
  EXPECT_FALSE(config->chkCliente->isChecked());
  EXPECT_EQ(config->cmbPorta->findText(QStringLiteral("USB")), -1);
  EXPECT_FALSE(config->chkMFD->isEnabled());
  EXPECT_TRUE(config->chkEmulador->isEnabled());
  config->cmbPorta->setCurrentText(QStringLiteral("COM3"));
  config->ediPath->setText(pasta.path());
  // The program's simulated printer, on screen.
  EXPECT_FALSE(config->chkSimulador->isChecked());
  config->chkSimulador->setChecked(true);
  dvtest::Foto(principal, "configuracoes_ecf.png");
  config->btnOKClick();
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("Simulador")), QStringLiteral("S"));
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Simulador"));
  EXPECT_EQ(script.script.Texts().last(), QString::fromUtf8("Estas configurações só terão efeito após reiniciar o sistema."));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("Marca")), QStringLiteral("6"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("Porta")), QStringLiteral("COM3"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("Emulador")), QStringLiteral("N"));

  // The check of the station now configured for brand 6, without its files.
  auto* valida = qobject_cast<TfrmValidaDll*>(AbreDoMenu(principal, QStringLiteral("TfrmValidaDll")));
  ASSERT_NE(valida, nullptr);
  EXPECT_EQ(valida->cklVerificaDlls->count(), 5);
  ASSERT_EQ(valida->cklVerificaDllEcf->count(), 3);
  EXPECT_EQ(valida->cklVerificaDllEcf->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(valida->cklVerificaDllEcf->item(0)->text().startsWith(QStringLiteral("DLLG2.DLL")));
  EXPECT_TRUE(valida->memFaltas->isVisibleTo(valida));
  EXPECT_TRUE(valida->memFaltas->toPlainText().contains(QStringLiteral("Dlls_Urano.exe")));
  dvtest::Foto(principal, "validacao_dlls.png");
}

// The point-of-sale module of a station whose printer libraries are missing
// is not made: the operator is shown why and the station goes on without it.
TEST_P(TelasEcf, ModuloRecusadoSemAsBibliotecas) {
  os::SettingsStore::WriteInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), 6);
  QList<TResultadoValidaDll> mostrados;
  pos::RegistraJanelaValidaDll([&](const TResultadoValidaDll& r) { mostrados << r; });
  TdmEcfVexPDV ecf(*dm);
  const QString m = dvtest::MensagemDe([&] { ecf.DataModuleCreate(); });
  EXPECT_TRUE(m.contains(QString::fromUtf8("DLLG2.DLL (não encontrado)"))) << m.toStdString();
  ASSERT_EQ(mostrados.size(), 1);
  EXPECT_EQ(mostrados[0].marca, QStringLiteral("URANO"));
  EXPECT_FALSE(ecf.Inicializado);
}

DV_DB_TEST_SUITE(TelasEcf);

}  // namespace telasEcf_test

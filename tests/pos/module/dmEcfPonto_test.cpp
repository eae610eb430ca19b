// The point-of-sale module over the simulated printer, as the station's
// settings turn it on, and the main window's status line that says so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>

#include "base/forms/frmPrincipal.h"
#include "platform/devices/EcfSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/module/dmEcfPonto.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

class EcfModulo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pasta.isValid());
    os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("PastaSimulador"), pasta.path());
    dispositivos::TEcfSimulado::Padrao().Limpa();
    pos::RegistraModuloEcfSemBanco();
  }
  void TearDown() override {
    os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Simulador"));
    os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("PastaSimulador"));
    RegistraDmEcfVex({});
    dispositivos::TEcfSimulado::Padrao().Limpa();
  }
  QTemporaryDir pasta;
};

TEST_F(EcfModulo, SimuladorPeloAjusteDaEstacao) {
  // Off by default: the station has no simulated printer, and no vendor files.
  EXPECT_EQ(TextoStatusEcf(), QString());
  std::unique_ptr<TdmEcfVex> semSimulador(CriaDmEcfVex(nullptr));
  EXPECT_TRUE(dvtest::MensagemDe([&] { semSimulador->InicializaECF(); })
                  .startsWith(QStringLiteral("Arquivo de configurações BEMAFI32.INI não foi encontrado")));

  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Simulador"), QStringLiteral("S"));
  EXPECT_EQ(TextoStatusEcf(), QStringLiteral("ECF SIMULADO"));
  std::unique_ptr<TdmEcfVex> ecf(CriaDmEcfVex(nullptr));
  ecf->InicializaECF();
  EXPECT_TRUE(ecf->Inicializado);
  EXPECT_TRUE(ecf->LeituraX());
  ecf->Suprimento(QStringLiteral("Dinheiro"), num::Decimal::Inteiro(80));
  EXPECT_EQ(ecf->NumeroCupom(), QStringLiteral("000002"));
  EXPECT_FALSE(ecf->FlagFiscal(3));
  // What it printed, for a person to read.
  EXPECT_EQ(os::ReadTextLines(pasta.filePath(QStringLiteral("impressao.txt"))),
            (QStringList{QStringLiteral("LEITURA X"), QStringLiteral("SUPRIMENTO 80,00 Dinheiro")}));

  TfrmPrincipal janela;
  janela.resize(1024, 700);
  auto* rotulo = janela.findChild<QLabel*>(QStringLiteral("lblStatusEcf"));
  ASSERT_NE(rotulo, nullptr);
  EXPECT_EQ(rotulo->text(), QStringLiteral("ECF SIMULADO"));
  janela.show();
  dvtest::Foto(janela, QStringLiteral("principal_ecf_simulado.png"));
}

}  // namespace

namespace dmEcfPonto_test {

// The driver factory: each built brand gets its driver (here it stops at its
// missing settings file), the others are refused by name.
TEST(EcfModuloMarcas, FabricaPorMarca) {
  QTemporaryDir vazia;
  ASSERT_TRUE(vazia.isValid());
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("PastaSistema"), vazia.path());
  const struct {
    quint8 marca;
    const char* inicio;
  } casos[] = {{1, "Arquivo de configurações BEMAFI32.INI não foi encontrado"},
               {2, "Arquivo de configurações ELGIN.INI não foi encontrado"},
               {4, "Arquivo de configurações SWC.INI não foi encontrado"},
               {5, "Não encontrado o arquivo DARUMAFRAMEWORK.DLL"},
               {3, "Marca de impressora fiscal 3 não suportada nesta versão."},
               {6, "Caminho para os arquivos de comando do ECF não foi informado"}};
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Path"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.marca);
    TEcfParams params;
    params.Marca = c.marca;
    const QString m = dvtest::MensagemDe([&] { TdmEcfPonto::CriaDriver(params); });
    EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.inicio))) << m.toStdString();
  }
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("PastaSistema"));
}

}  // namespace dmEcfPonto_test

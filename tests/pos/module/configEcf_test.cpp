// The station's printer settings: stored as codes, mirrored to each vendor's
// settings, checked in order, and the dialog's control rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/devices/EcfSimulado.h"
#include "platform/os/IniFile.h"
#include "platform/os/SettingsStore.h"
#include "pos/module/configEcf.h"
#include "pos/module/dmEcfPonto.h"
#include "tests/support/ErrosDoTeste.h"

namespace configEcf_test {

// Exercises the printer settings of a station by saving, loading, validating and importing them,
// then looking at what reached the settings store and the vendor INI files. The fixture points the
// system and program folders at a temporary directory, while the settings store is shared between
// tests and has to be emptied key by key. This list holds the keys of the ECF section that Limpa
// deletes. A test that writes other keys there must remove them itself, as the simulator test
// does.
const char* const kChaves[] = {"Marca", "Porta", "Path", "Rede", "Servidor", "mfd", "PoucoPapel",
                               "CupomAdicional", "Log", "TempoResposta", "Emulador"};

class ConfigEcf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pasta.isValid());
    QDir().mkpath(Sistema());
    QDir().mkpath(Programa());
    // These hooks are static and their lambdas capture the fixture, so TearDown must set them back
    // to null before the fixture is destroyed.
    TConfigEcf::PastaSistemaTeste = [this] { return Sistema(); };
    TConfigEcf::PastaProgramaTeste = [this] { return Programa(); };
    // Starts from an unconfigured station even if something run earlier left keys in the store;
    // PadroesPorMarca relies on this for its first check.
    Limpa();
  }
  void TearDown() override {
    Limpa();
    TConfigEcf::PastaSistemaTeste = nullptr;
    TConfigEcf::PastaProgramaTeste = nullptr;
  }
  static void Limpa() {
    for (const char* k : kChaves) os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    // Brand 5 is mirrored into the settings store and not into an INI, so removing the temporary
    // folder would not clear these values.
    for (const char* k : {"LocalArquivos", "LocalArquivosRelatorios"})
      os::SettingsStore::DeleteValue(QStringLiteral("DARUMAFRAMEWORK/START"), QString::fromLatin1(k));
    os::SettingsStore::DeleteValue(QStringLiteral("DARUMAFRAMEWORK/ECF"), QStringLiteral("PortaSerial"));
  }
  QString Sistema() const { return pasta.filePath(QStringLiteral("sistema")); }
  QString Programa() const { return pasta.filePath(QStringLiteral("programa")); }
  QString NoSistema(const char* nome) const { return QDir(Sistema()).filePath(QString::fromLatin1(nome)); }
  static QString Loja(const char* chave) {
    // The default marks an absent key, so a missing value cannot pass for one stored as empty
    // text.
    return os::SettingsStore::ReadString(QStringLiteral("ECF"), QString::fromLatin1(chave), QStringLiteral("<nada>"));
  }
  static TConfiguracaoEcf Config(const char* marca, const char* porta) {
    TConfiguracaoEcf c;
    c.Marca = QString::fromLatin1(marca);
    c.Porta = QString::fromLatin1(porta);
    // Has no trailing slash on purpose: the vendor files are expected to hold "/srv/ecf/", which
    // shows that Salva adds it.
    c.Pasta = QStringLiteral("/srv/ecf");
    return c;
  }
  // Each test gets a new fixture and so a new empty folder; the INI files written in one test are
  // not seen by the next.
  QTemporaryDir pasta;
};

TEST_F(ConfigEcf, GravadoComoCodigosEEspelhadoNoFabricante) {
  // Brand 4: the port's digit in its INI, the converter's file beside it.
  os::IniFile(NoSistema("SWC.INI")).WriteString(QStringLiteral("ECF"), QStringLiteral("MFD"), QStringLiteral("1"));
  TConfigEcf::Salva(Config("SWEDA", "COM3"));
  const os::IniFile swc(NoSistema("SWC.INI"));
  EXPECT_EQ(swc.ReadString(QStringLiteral("COMUNICAÇÃO"), QStringLiteral("PORTA"), {}), QStringLiteral("3"));
  EXPECT_EQ(swc.ReadString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), {}), QStringLiteral("/srv/ecf/"));
  // The test never creates CONVERSOR.INI, so finding the folder in it means that Salva wrote the
  // file itself.
  EXPECT_EQ(os::IniFile(NoSistema("CONVERSOR.INI")).ReadString(QStringLiteral("Sistema"), QStringLiteral("PathMFD"), {}),
            QStringLiteral("/srv/ecf/"));
  EXPECT_EQ(Loja("Marca"), QStringLiteral("4"));
  EXPECT_EQ(Loja("Porta"), QStringLiteral("COM3"));
  // Brand 1 with an INI holding only the port and folder: nothing else is added.
  os::IniFile(NoSistema("BEMAFI32.INI")).WriteString(QStringLiteral("Sistema"), QStringLiteral("Porta"), QStringLiteral("COM1"));
  TConfiguracaoEcf bema = Config("BEMATECH", "USB");
  bema.Log = true;
  TConfigEcf::Salva(bema);
  const os::IniFile ini(NoSistema("BEMAFI32.INI"));
  // Comparing the whole section proves that no further key was added: Log is on, yet LogDiario is
  // absent because the INI has no "Status" key.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Sistema")),
            (QStringList{QStringLiteral("Porta=USB"), QStringLiteral("Path=/srv/ecf/")}));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("MFD")));
  // With "Status" the network, emulator and log switches follow.
  os::IniFile(NoSistema("BEMAFI32.INI")).WriteString(QStringLiteral("Sistema"), QStringLiteral("Status"), QStringLiteral("0"));
  bema.Rede = bema.Servidor = true;
  bema.Local = false;
  TConfigEcf::Salva(bema);
  const os::IniFile rede(NoSistema("BEMAFI32.INI"));
  // A network server is written as 2. The import test below reads 1 as a network client.
  EXPECT_EQ(rede.ReadString(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), {}), QStringLiteral("2"));
  EXPECT_EQ(rede.ReadString(QStringLiteral("Sistema"), QStringLiteral("LogDiario"), {}), QStringLiteral("1"));
  // Brand 5: its settings-store section.
  TConfigEcf::Salva(Config("DARUMA", "COM2"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("DARUMAFRAMEWORK/ECF"), QStringLiteral("PortaSerial")),
            QStringLiteral("COM2"));
  // URANO: code 6, the station's settings only.
  const QStringList antes = QDir(Sistema()).entryList(QDir::Files);
  TConfigEcf::Salva(Config("URANO", "COM5"));
  EXPECT_EQ(QDir(Sistema()).entryList(QDir::Files), antes);
  EXPECT_EQ(Loja("Marca"), QStringLiteral("6"));
  EXPECT_EQ(TConfigEcf::Parametros().Marca, 6);
  EXPECT_EQ(TConfigEcf::Parametros().Porta, QStringLiteral("COM5"));
  EXPECT_EQ(TConfigEcf::Carrega().Marca, QStringLiteral("URANO"));
  // A brand with an INI the station lacks is refused.
  QFile::remove(NoSistema("SWC.INI"));
  EXPECT_TRUE(dvtest::MensagemDe([&] { TConfigEcf::Salva(Config("SWEDA", "COM1")); })
                  .startsWith(QString::fromUtf8("Arquivo de configurações SWC.INI não foi encontrado")));
}

TEST_F(ConfigEcf, PadroesPorMarca) {
  EXPECT_FALSE(TConfigEcf::Configurada());
  const struct {
    int codigo;
    const char* marca;
    bool mfd;
  } casos[] = {{1, "BEMATECH", true}, {2, "ELGIN", true}, {4, "SWEDA", true}, {5, "DARUMA", false}, {6, "URANO", true}};
  for (const auto& c : casos) {
    // Only the brand code is stored, so the other values Carrega returns are defaults. Each round
    // overwrites the code of the one before.
    os::SettingsStore::WriteInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), c.codigo);
    const TConfiguracaoEcf lida = TConfigEcf::Carrega();
    EXPECT_EQ(lida.Marca, QString::fromLatin1(c.marca));
    EXPECT_EQ(lida.Mfd, c.mfd) << c.marca;
    EXPECT_FALSE(lida.Emulador) << c.marca;
    EXPECT_EQ(lida.Porta, QStringLiteral("COM1"));
    EXPECT_TRUE(lida.Local && !lida.Rede);
  }
  EXPECT_EQ(dvtest::MensagemDe([] { TConfigEcf::CodigoMarca(QString()); }), QString::fromUtf8("Impressora inválida."));
}

TEST_F(ConfigEcf, ValidacaoEmOrdem) {
  // The configuration is passed by value, so each call judges just what the test has set so far.
  // An empty result means that Valida raised nothing.
  const auto mensagem = [](TConfiguracaoEcf c) { return dvtest::MensagemDe([&] { TConfigEcf::Valida(c); }); };
  // Each step mends only the field last complained about, so the next message proves the order of
  // the checks. Reordering the checks in Valida would break this sequence.
  TConfiguracaoEcf c = Config("", "");
  EXPECT_EQ(mensagem(c), QStringLiteral("Marca da impressora deve ser informada."));
  c.Marca = QStringLiteral("BEMATECH");
  EXPECT_EQ(mensagem(c), QStringLiteral("Porta Serial deve ser informada."));
  c.Porta = QStringLiteral("COM1");
  c.Local = false;
  EXPECT_EQ(mensagem(c), QStringLiteral("Local ou Rede deve ser informado."));
  c.Rede = true;
  // A folder made only of blanks counts as not informed.
  c.Pasta = QStringLiteral("  ");
  EXPECT_EQ(mensagem(c), QString::fromUtf8("Em modo rede o diretório deve ser informado."));
  c.Pasta = QStringLiteral("/srv");
  EXPECT_EQ(mensagem(c), QStringLiteral("Em modo rede deve ser informado cliente ou servidor."));
  c.Cliente = true;
  EXPECT_EQ(mensagem(c), QString());
}

TEST_F(ConfigEcf, RegrasDosControles) {
  EXPECT_TRUE(TConfigEcf::Portas(1).contains(QStringLiteral("USB")));
  EXPECT_FALSE(TConfigEcf::Portas(6).contains(QStringLiteral("USB")));
  EXPECT_FALSE(TConfigEcf::MfdHabilitado(6));
  EXPECT_FALSE(TConfigEcf::EmuladorHabilitado(2));
  // Another brand: local access, no USB, no emulator where it has none.
  TConfiguracaoEcf c = Config("ELGIN", "USB");
  c.Rede = c.Servidor = c.Emulador = true;
  c.Local = false;
  // ELGIN does not keep the USB port, so the port ends up empty and has to be chosen again; it is
  // not replaced by a default.
  TConfigEcf::AplicaMarca(c);
  EXPECT_TRUE(c.Local && !c.Rede && !c.Servidor && !c.Emulador);
  EXPECT_EQ(c.Porta, QString());
  // Network without server: client; off: neither.
  c = Config("BEMATECH", "COM1");
  c.Rede = true;
  TConfigEcf::AplicaRede(c);
  EXPECT_TRUE(c.Cliente && !c.Local);
  // Cliente is still true from the step before, so switching the network off has to clear it and
  // bring local access back.
  c.Rede = false;
  TConfigEcf::AplicaRede(c);
  EXPECT_TRUE(!c.Cliente && !c.Servidor && c.Local);
  // The emulator: local with a detail-tape memory.
  c.Rede = c.Cliente = true;
  c.Mfd = false;
  c.Emulador = true;
  TConfigEcf::AplicaEmulador(c);
  EXPECT_TRUE(c.Local && !c.Rede && c.Mfd);
}

TEST_F(ConfigEcf, PrimeiroUsoPeloArquivoDoFabricante) {
  TConfiguracaoEcf c;
  // With no vendor INI in the system folder there is nothing to import, and the result is false.
  EXPECT_FALSE(TConfigEcf::ImportaFabricante(c, {}));
  os::IniFile bema(NoSistema("BEMAFI32.INI"));
  bema.WriteString(QStringLiteral("Sistema"), QStringLiteral("Porta"), QStringLiteral("COM4"));
  bema.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), QStringLiteral("/srv/bema"));
  bema.WriteString(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), QStringLiteral("1"));
  bema.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  TParametrosEmpresaEcf empresa;
  empresa.TempoResposta = 3;
  empresa.Log = true;
  // Port, network role and MFD come from the INI, while the response time of 3 comes from the
  // company's parameters. The import also saves the result, so the station counts as configured
  // afterwards.
  ASSERT_TRUE(TConfigEcf::ImportaFabricante(c, empresa));
  EXPECT_EQ(c.Marca, QStringLiteral("BEMATECH"));
  EXPECT_EQ(c.Porta, QStringLiteral("COM4"));
  EXPECT_TRUE(c.Rede && c.Cliente && !c.Servidor && c.Mfd);
  EXPECT_TRUE(TConfigEcf::Configurada());
  EXPECT_EQ(Loja("TempoResposta"), QStringLiteral("3"));
  // A network client keeps no detail-tape memory of its own.
  EXPECT_EQ(Loja("mfd"), QStringLiteral("N"));
  // The point of sale asking for the driver's settings of a station never
  // configured takes the vendor file's too.
  Limpa();
  const TEcfParams p = TConfigEcf::Parametros();
  EXPECT_EQ(p.Marca, 1);
  EXPECT_EQ(p.Porta, QStringLiteral("COM4"));
  EXPECT_TRUE(TConfigEcf::Configurada());
}

// Brand 6 printing to its vendor's emulator: the status line says so.
TEST_F(ConfigEcf, EmuladorNaLinhaDeEstado) {
  os::SettingsStore::WriteInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), 6);
  EXPECT_EQ(TdmEcfPonto::TextoStatus(), QString());
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Emulador"), QStringLiteral("S"));
  EXPECT_EQ(TdmEcfPonto::TextoStatus(), QStringLiteral("EMULADOR"));
  // The emulator switch is still "S" here, so the empty text shows that the brand decides as well
  // as the switch.
  os::SettingsStore::WriteInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), 1);
  EXPECT_EQ(TdmEcfPonto::TextoStatus(), QString());
}

// The simulated printer of a brand-6 station: its own library, the folder
// and the counter register named for it.
TEST_F(ConfigEcf, SimuladorDaMarca6) {
  const QString secao = QStringLiteral("ECF");
  os::SettingsStore::WriteString(secao, QStringLiteral("Simulador"), QStringLiteral("S"));
  // The simulator's folder lies inside the temporary directory, so whatever it writes there goes
  // away with the fixture.
  os::SettingsStore::WriteString(secao, QStringLiteral("PastaSimulador"), Programa());
  os::SettingsStore::WriteInteger(secao, QStringLiteral("Marca"), 6);
  // Padrao is shared state, so it is emptied before the driver is created and again at the end;
  // the zero counter below depends on that.
  dispositivos::TEcfSimulado::Padrao().Limpa();
  {
    // The inner block destroys the driver before its settings are deleted and the shared simulator
    // is emptied.
    auto ecf = TdmEcfPonto::CriaDriver(TConfigEcf::Parametros());
    EXPECT_EQ(ecf->Marca(), 6);
    EXPECT_EQ(ecf->ModeloTexto, QStringLiteral("Simulador V1.00"));
    EXPECT_EQ(ecf->ContadorRelatoriosGerenciais(), QStringLiteral("0"));
  }
  // These keys are not in kChaves, so the fixture's Limpa would leave them behind and later tests
  // would still find the simulator switched on.
  for (const char* k : {"Simulador", "PastaSimulador", "RegistradorGRG"}) os::SettingsStore::DeleteValue(secao, QString::fromLatin1(k));
  dispositivos::TEcfSimulado::Padrao().Limpa();
}

}  // namespace configEcf_test

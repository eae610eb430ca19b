#include "pos/module/dmEcfPonto.h"

#include <QDir>
#include <QFileInfo>

#include "platform/devices/BematechSimulada.h"
#include "platform/devices/FiscNetSimulada.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfBematech.h"
#include "pos/drivers/ecfDaruma.h"
#include "pos/drivers/ecfElgin.h"
#include "pos/drivers/ecfFiscNET.h"
#include "pos/drivers/ecfSweda.h"
#include "pos/module/configEcf.h"

namespace {

const QString kSecao = QStringLiteral("ECF");

// The simulated printer's folder: its settings file, reply files, call log
// and the text of what it printed. The settings-store value
// "PastaSimulador" of section "ECF", else "ecf-simulado" in the program
// folder.
QString PastaSimulador() {
  const QString pasta = os::SettingsStore::ReadString(kSecao, QStringLiteral("PastaSimulador"));
  return pasta.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("ecf-simulado")) : pasta;
}

// Prepares the simulated printer and its settings file, written once.
void PreparaSimulador(const QString& pasta) {
  QDir().mkpath(pasta);
  dispositivos::TEcfSimulado& ecf = dispositivos::TEcfSimulado::Padrao();
  if (ecf.PastaArquivos.isEmpty()) ecf.PastaArquivos = pasta;
  if (ecf.ArquivoImpressao.isEmpty()) ecf.ArquivoImpressao = QDir(pasta).filePath(QStringLiteral("impressao.txt"));
  if (ecf.Aliquotas.isEmpty()) ecf.Aliquotas = {QStringLiteral("T1800"), QStringLiteral("T1200"), QStringLiteral("T0700")};
  if (ecf.Formas.isEmpty()) ecf.Formas = {{QStringLiteral("Dinheiro"), false, {}}, {QStringLiteral("Cartao"), true, {}}};
  const QString ini = QDir(pasta).filePath(QStringLiteral("BEMAFI32.INI"));
  if (!QFileInfo::exists(ini)) {
    os::IniMemory arquivo(ini);
    arquivo.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("0"));
    arquivo.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), pasta);
    arquivo.Save();
  }
}

}  // namespace

TdmEcfPonto::TdmEcfPonto(QObject* owner) : TdmEcfVex(owner) { CodMaquina = 1; }

TdmEcfPonto::~TdmEcfPonto() = default;

bool TdmEcfPonto::UsaSimulador() {
  return os::SettingsStore::ReadString(kSecao, QStringLiteral("Simulador"), QStringLiteral("N")).trimmed().toUpper() ==
         u"S";
}

QString TdmEcfPonto::TextoStatus() {
  if (UsaSimulador()) return QStringLiteral("ECF SIMULADO");
  // Brand 6 printing to its vendor's emulator registers nothing fiscally:
  // the station says so while it is on.
  if (os::SettingsStore::ReadInteger(kSecao, QStringLiteral("Marca"), 1) == 6 &&
      os::SettingsStore::ReadString(kSecao, QStringLiteral("Emulador"), QStringLiteral("N")).trimmed().toUpper() == u"S")
    return QStringLiteral("EMULADOR");
  return {};
}

TEcfParams TdmEcfPonto::ParametrosEstacao() { return TConfigEcf::Parametros(); }

std::unique_ptr<TEcf> TdmEcfPonto::CriaDriver(TEcfParams params) {
  TAmbienteEcf ambiente;
  if (UsaSimulador()) {
    const QString pasta = PastaSimulador();
    PreparaSimulador(pasta);
    ambiente.pastaPrograma = pasta;
    ambiente.pastaSistema = pasta;
    // Brand 6 over its own simulated library (it reads the folder and the
    // counter register from the station's settings); any other brand as
    // brand 1.
    if (params.Marca == 6) {
      if (os::SettingsStore::ReadString(kSecao, QStringLiteral("Path")).isEmpty())
        os::SettingsStore::WriteString(kSecao, QStringLiteral("Path"), pasta);
      if (os::SettingsStore::ReadString(kSecao, QStringLiteral("RegistradorGRG")).isEmpty())
        os::SettingsStore::WriteString(kSecao, QStringLiteral("RegistradorGRG"), QStringLiteral("GRG"));
      dispositivos::TEcfSimulado::Padrao().Modelo = QStringLiteral("Simulador V1.00");
      ambiente.biblioteca = dispositivos::CriaFiscNetSimulada(dispositivos::TEcfSimulado::Padrao());
    } else {
      params.Marca = 1;
      ambiente.biblioteca = dispositivos::CriaBematechSimulada(dispositivos::TEcfSimulado::Padrao());
    }
  }
  switch (params.Marca) {
    case 1: return std::make_unique<TEcfBematech>(params, std::move(ambiente));
    case 2: return std::make_unique<TEcfElgin>(params, std::move(ambiente));
    case 4: return std::make_unique<TEcfSweda>(params, std::move(ambiente));
    case 5: return std::make_unique<TEcfDaruma>(params, std::move(ambiente));
    case 6: return std::make_unique<TEcfFiscNET>(params, std::move(ambiente));
    default:
      throw Exception(QStringLiteral("Marca de impressora fiscal %1 não suportada nesta versão.").arg(params.Marca));
  }
}

void TdmEcfPonto::InicializaECF() {
  ecf_ = CriaDriver(ParametrosEstacao());
  ecf_->NumeroCupom();
  Inicializado = true;
}

TEcf& TdmEcfPonto::Driver() {
  if (!ecf_) InicializaECF();
  return *ecf_;
}

QString TdmEcfPonto::NumeroCupom() { return Driver().NumeroCupom(); }

bool TdmEcfPonto::LeituraX() { return Driver().LeituraX(); }

bool TdmEcfPonto::FlagFiscal(int tipo) { return Driver().FlagFiscal(tipo); }

void TdmEcfPonto::Suprimento(const QString& formaPagamento, num::Decimal valor) {
  Driver().Suprimento(formaPagamento, valor);
}

void pos::RegistraModuloEcfSemBanco() {
  RegistraDmEcfVex([](QObject* owner) { return new TdmEcfPonto(owner); }, &TdmEcfPonto::TextoStatus);
}

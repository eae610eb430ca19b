#include "pos/module/configEcf.h"

#include <QDir>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfPadroes.h"

namespace configEcf {

const QString kSecao = QStringLiteral("ECF");
const QString kSistema = QStringLiteral("Sistema");

QString PastaTerminada(QString pasta) {
  if (!pasta.isEmpty() && !pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\')))
    pasta += QLatin1Char('/');
  return pasta;
}

// The vendor file: the system folder first, then the program folder; empty
// when in neither.
QString LocalizaArquivo(const QString& nome) {
  for (const QString& pasta : {TConfigEcf::PastaSistema(), TConfigEcf::PastaPrograma()}) {
    if (pasta.isEmpty()) continue;
    const QFileInfo f(QDir(pasta), nome);
    if (f.isFile()) return f.absoluteFilePath();
  }
  return {};
}

QString Texto(const char* nome, const char* padrao) {
  return os::SettingsStore::ReadString(kSecao, QString::fromLatin1(nome), QString::fromLatin1(padrao));
}

void Grava(const char* nome, const QString& valor) {
  os::SettingsStore::WriteString(kSecao, QString::fromLatin1(nome), valor);
}

}  // namespace configEcf


std::function<QString()> TConfigEcf::PastaSistemaTeste;
std::function<QString()> TConfigEcf::PastaProgramaTeste;

QString TConfigEcf::PastaSistema() {
  return PastaSistemaTeste ? PastaSistemaTeste() : dispositivos::PastaSistemaFornecedor();
}

QString TConfigEcf::PastaPrograma() { return PastaProgramaTeste ? PastaProgramaTeste() : os::ProgramFolder(); }

QStringList TConfigEcf::Marcas() {
  QStringList nomes;
  for (const TPadraoMarcaEcf& m : ecfPadroes::Marcas()) nomes << QString::fromLatin1(m.nome);
  return nomes;
}

QStringList TConfigEcf::Portas(int codigoMarca) {
  QStringList portas;
  for (int i = 1; i <= 8; ++i) portas << QStringLiteral("COM%1").arg(i);
  if (codigoMarca == 1) portas << QStringLiteral("USB");
  return portas;
}

quint8 TConfigEcf::CodigoMarca(const QString& nome) {
  const TPadraoMarcaEcf* m = ecfPadroes::PorNome(nome);
  if (!m) throw Exception(QStringLiteral("Impressora inválida."));
  return m->codigo;
}

bool TConfigEcf::Configurada() { return os::SettingsStore::ValueExists(configEcf::kSecao, QStringLiteral("Marca")); }

TConfiguracaoEcf TConfigEcf::Carrega() {
  TConfiguracaoEcf c;
  const int codigo = static_cast<int>(os::SettingsStore::ReadInteger(configEcf::kSecao, QStringLiteral("Marca"), 1));
  const TPadraoMarcaEcf* m = ecfPadroes::PorCodigo(codigo);
  c.Marca = m ? QString::fromLatin1(m->nome) : QString();
  const QString porta = configEcf::Texto("Porta", "COM1").trimmed().toUpper();
  c.Porta = Portas(codigo).contains(porta) ? porta : QString();
  c.Pasta = configEcf::Texto("Path", "");
  c.Rede = TextoToBool(configEcf::Texto("Rede", "N"));
  c.Local = !c.Rede;
  c.Servidor = TextoToBool(configEcf::Texto("Servidor", "N")) && c.Rede;
  c.Cliente = !c.Servidor && c.Rede;
  c.Mfd = TextoToBool(configEcf::Texto("mfd", ecfPadroes::MfdPadrao(codigo).toLatin1().constData()));
  c.PoucoPapel = TextoToBool(configEcf::Texto("PoucoPapel", "S"));
  c.CupomAdicional = TextoToBool(configEcf::Texto("CupomAdicional", "N"));
  c.Log = TextoToBool(configEcf::Texto("Log", "N"));
  c.TempoResposta = static_cast<int>(os::SettingsStore::ReadInteger(configEcf::kSecao, QStringLiteral("TempoResposta"), 0));
  c.Emulador = TextoToBool(os::SettingsStore::ReadString(configEcf::kSecao, QStringLiteral("Emulador"), ecfPadroes::EmuladorPadrao()));
  c.Simulador = TextoToBool(configEcf::Texto("Simulador", "N"));
  AplicaMarca(c);
  return c;
}

void TConfigEcf::Valida(const TConfiguracaoEcf& c) {
  if (c.Marca.isEmpty()) throw Exception(QStringLiteral("Marca da impressora deve ser informada."));
  if (c.Porta.isEmpty()) throw Exception(QStringLiteral("Porta Serial deve ser informada."));
  if (!c.Local && !c.Rede) throw Exception(QStringLiteral("Local ou Rede deve ser informado."));
  if (c.Rede && c.Pasta.trimmed().isEmpty()) throw Exception(QStringLiteral("Em modo rede o diretório deve ser informado."));
  if (c.Rede && !c.Servidor && !c.Cliente)
    throw Exception(QStringLiteral("Em modo rede deve ser informado cliente ou servidor."));
}

void TConfigEcf::Salva(const TConfiguracaoEcf& c) {
  const quint8 codigo = CodigoMarca(c.Marca);
  os::SettingsStore::WriteString(configEcf::kSecao, QStringLiteral("Simulador"), c.Simulador ? QStringLiteral("S") : QStringLiteral("N"));
  const QString pasta = configEcf::PastaTerminada(c.Pasta.trimmed());
  const bool emulador = c.Emulador && c.EmuladorVisivel && EmuladorHabilitado(codigo);
  if (codigo == 5) {
    os::SettingsStore::WriteString(QStringLiteral("DARUMAFRAMEWORK/START"), QStringLiteral("LocalArquivos"), pasta);
    os::SettingsStore::WriteString(QStringLiteral("DARUMAFRAMEWORK/START"), QStringLiteral("LocalArquivosRelatorios"), pasta);
    os::SettingsStore::WriteString(QStringLiteral("DARUMAFRAMEWORK/ECF"), QStringLiteral("PortaSerial"), c.Porta);
  } else if (codigo != 6) {
    // Brands 1, 2 and 4 read an INI file of their own.
    const QString nome = QString::fromLatin1(ecfPadroes::PorCodigo(codigo)->arquivoFornecedor);
    const QString arquivo = configEcf::LocalizaArquivo(nome);
    if (arquivo.isEmpty())
      throw Exception(QStringLiteral("Arquivo de configurações %1 não foi encontrado no diretório %2.")
                          .arg(nome, PastaSistema()));
    os::IniFile ini(arquivo);
    if (codigo == 4) {
      ini.WriteString(QStringLiteral("COMUNICAÇÃO"), QStringLiteral("PORTA"), c.Porta.mid(3, 1));
      ini.WriteString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), pasta);
    } else {
      ini.WriteString(configEcf::kSistema, QStringLiteral("Porta"), c.Porta);
      ini.WriteString(configEcf::kSistema, QStringLiteral("Path"), pasta);
    }
    const bool servidor = c.Rede && c.Servidor;
    if (ini.ValueExists(configEcf::kSistema, QStringLiteral("Status"))) {
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("Status"), servidor ? 1 : 0);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("Retorno"), servidor ? 1 : 0);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("ConfigRede"), servidor ? 2 : c.Cliente ? 1 : 0);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("EmulMFD"), emulador ? 1 : 0);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("Log"), c.Log ? 1 : 0);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("LogDiario"), c.Log ? 1 : 0);
    }
    if (ini.ValueExists(configEcf::kSistema, QStringLiteral("ForceWTSClient"))) {
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("ForceWTSClient"), c.Local ? 0 : 1);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("RetriesWTSCmd"), c.Local ? 0 : 3);
      ini.WriteInteger(configEcf::kSistema, QStringLiteral("GerarRFD"), c.Mfd ? 0 : 1);
    }
    if (ini.ValueExists(QStringLiteral("MFD"), QStringLiteral("Impressora")))
      ini.WriteInteger(QStringLiteral("MFD"), QStringLiteral("Impressora"), c.Mfd ? 1 : 0);
    if (codigo == 4) {
      // The converter's own file, beside the vendor's settings.
      os::IniFile conversor(QDir(QFileInfo(arquivo).absolutePath()).filePath(QStringLiteral("CONVERSOR.INI")));
      conversor.WriteString(configEcf::kSistema, QStringLiteral("Path"), pasta);
      conversor.WriteString(configEcf::kSistema, QStringLiteral("PathMFD"), pasta);
      conversor.WriteString(configEcf::kSistema, QStringLiteral("Aplicativo"), QString());
    }
  }
  // Brand 6 writes no vendor file: its driver reads the station's settings.
  os::SettingsStore::WriteInteger(configEcf::kSecao, QStringLiteral("Marca"), codigo);
  configEcf::Grava("Porta", c.Porta);
  configEcf::Grava("Path", pasta);
  configEcf::Grava("Rede", BoolToSN(c.Rede));
  configEcf::Grava("Servidor", BoolToSN(c.Rede && c.Servidor));
  configEcf::Grava("mfd", BoolToSN(c.Mfd && !(c.Rede && c.Cliente)));
  configEcf::Grava("PoucoPapel", BoolToSN(c.PoucoPapel));
  configEcf::Grava("CupomAdicional", BoolToSN(c.CupomAdicional));
  configEcf::Grava("Log", BoolToSN(c.Log));
  os::SettingsStore::WriteInteger(configEcf::kSecao, QStringLiteral("TempoResposta"), c.TempoResposta);
  configEcf::Grava("Emulador", BoolToSN(emulador));
}

bool TConfigEcf::ImportaFabricante(TConfiguracaoEcf& c, const TParametrosEmpresaEcf& empresa) {
  const QString bema = configEcf::LocalizaArquivo(QStringLiteral("BEMAFI32.INI"));
  const QString sweda = bema.isEmpty() ? configEcf::LocalizaArquivo(QStringLiteral("SWC.INI")) : QString();
  if (!bema.isEmpty()) {
    const os::IniFile ini(bema);
    const auto inteiro = [&ini](const char* s, const char* k) {
      return ini.ReadString(QString::fromLatin1(s), QString::fromLatin1(k), QString()).trimmed().toInt();
    };
    c.Marca = QStringLiteral("BEMATECH");
    c.Porta = ini.ReadString(configEcf::kSistema, QStringLiteral("Porta"), QStringLiteral("COM1")).trimmed().toUpper();
    c.Pasta = ini.ReadString(configEcf::kSistema, QStringLiteral("Path"), QString());
    c.Rede = inteiro("Sistema", "ConfigRede") != 0;
    c.Servidor = c.Rede && inteiro("Sistema", "ConfigRede") != 0 && inteiro("Sistema", "Retorno") != 0;
    c.Mfd = inteiro("MFD", "Impressora") == 1;
    c.Emulador = inteiro("Sistema", "EmulMFD") == 1;
  } else if (!sweda.isEmpty()) {
    const os::IniFile ini(sweda);
    c.Marca = QStringLiteral("SWEDA");
    c.Porta = QStringLiteral("COM") + ini.ReadString(QStringLiteral("COMUNICAÇÃO"), QStringLiteral("PORTA"), QStringLiteral("1")).trimmed();
    c.Pasta = ini.ReadString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), QString());
    c.Rede = false;
    c.Servidor = false;
    c.Mfd = !ini.ReadString(QStringLiteral("ECF"), QStringLiteral("MFD"), QString()).isEmpty();
    c.Emulador = false;
  } else {
    return false;
  }
  c.Local = !c.Rede;
  c.Cliente = c.Rede && !c.Servidor;
  if (!Portas(CodigoMarca(c.Marca)).contains(c.Porta)) c.Porta.clear();
  c.PoucoPapel = empresa.PoucoPapel;
  c.CupomAdicional = empresa.CupomAdicional;
  c.Log = empresa.Log;
  c.TempoResposta = empresa.TempoResposta;
  Salva(c);
  return true;
}

TParametrosEmpresaEcf TConfigEcf::ParametrosEmpresa() {
  TParametrosEmpresaEcf p;
  if (!DmTSIExiste()) return p;
  TDmTSI& dm = DmTSI();
  p.PoucoPapel = dm.ParamLogico(QStringLiteral("MENSPOUCOPAPEL")) == u"S";
  p.CupomAdicional = dm.ParamLogico(QStringLiteral("IMPCUPOMADIC")) == u"S";
  p.Log = dm.ParamLogico(QStringLiteral("GRAVARLOGECF")) == u"S";
  p.TempoResposta = static_cast<int>(dm.ParamInteiro(QStringLiteral("TEMPORESPECF")));
  return p;
}

TEcfParams TConfigEcf::Parametros() {
  if (!Configurada()) {
    TConfiguracaoEcf importada;
    ImportaFabricante(importada, ParametrosEmpresa());
  }
  const TConfiguracaoEcf c = Carrega();
  TEcfParams p;
  const TPadraoMarcaEcf* m = ecfPadroes::PorNome(c.Marca);
  p.Marca = m ? m->codigo : 0;
  p.Porta = c.Porta;
  p.GravaLog = c.Log;
  p.NotificaPoucoPapel = c.PoucoPapel;
  p.ImprimeCupomAdicional = c.CupomAdicional;
  p.TempoResposta = c.TempoResposta;
  p.CaminhoArquivoRetorno = configEcf::PastaTerminada(c.Pasta);
  return p;
}

void TConfigEcf::AplicaMarca(TConfiguracaoEcf& c) {
  const TPadraoMarcaEcf* m = ecfPadroes::PorNome(c.Marca);
  const int codigo = m ? m->codigo : 0;
  if (!AcessoHabilitado(codigo)) {
    c.Local = true;
    c.Rede = c.Servidor = c.Cliente = false;
  }
  if (!Portas(codigo).contains(c.Porta)) c.Porta.clear();
  if (!EmuladorHabilitado(codigo)) c.Emulador = false;
}

void TConfigEcf::AplicaRede(TConfiguracaoEcf& c) {
  c.Local = !c.Rede;
  if (!c.Rede) {
    c.Servidor = c.Cliente = false;
  } else if (!c.Servidor) {
    c.Cliente = true;
  }
}

void TConfigEcf::AplicaEmulador(TConfiguracaoEcf& c) {
  if (!c.Emulador) return;
  c.Rede = false;
  c.Local = true;
  c.Mfd = true;
  AplicaRede(c);
}

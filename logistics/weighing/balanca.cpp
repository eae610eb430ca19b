#include "logistics/weighing/balanca.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include "platform/devices/BalancaSimulada.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace balanca {

namespace balanca_cpp {

const QString kSecao = QStringLiteral("Balanca");

std::optional<qint64> Inteiro(const QString& texto) {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString Valor(const LinhasConfig& linhas, const QString& chave, bool* existe = nullptr) {
  for (const auto& [k, v] : linhas) {
    if (k.compare(chave, Qt::CaseInsensitive) == 0) {
      if (existe) *existe = true;
      return v;
    }
  }
  if (existe) *existe = false;
  return {};
}

void Define(LinhasConfig& linhas, const QString& chave, const QString& valor) {
  for (auto& [k, v] : linhas) {
    if (k.compare(chave, Qt::CaseInsensitive) == 0) {
      v = valor;
      return;
    }
  }
  linhas.append({chave, valor});
}

// The item of the list equal to the value, or none.
QString Item(const QStringList& lista, const QString& valor) { return lista.contains(valor) ? valor : QString(); }

std::shared_ptr<dispositivos::TBibliotecaFornecedor>& Biblioteca() {
  static std::shared_ptr<dispositivos::TBibliotecaFornecedor> lib;
  return lib;
}

}  // namespace balanca_cpp

using namespace balanca_cpp;

// ---- frames and replies -----------------------------------------------------

Leitura LeQuadroSerial(const QString& bloco, const RegrasSerial& regras) {
  const QString texto = bloco.trimmed();
  if (texto.isEmpty()) return {};
  const int digitos = regras.digitos > 0 ? regras.digitos : 6;
  auto numero = [](const QString& t) {
    const auto v = Inteiro(t);
    return v ? Leitura::DePeso(num::Decimal::Inteiro(*v)) : Leitura::DeFalha();
  };
  if (regras.sbr140) {
    static const QRegularExpression seis(QStringLiteral("[0-9]{6}"));
    const auto m = seis.match(texto);
    if (!m.hasMatch()) return {Leitura::Repete, {}};
    return numero(m.captured(0));
  }
  if (regras.saturno && regras.saturnoComData) {
    static const QRegularExpression comData(
        QStringLiteral("(\\d{7})\\d{2}\\d{2}\\/\\d{2}\\/\\d{4}\\d{2}:\\d{4}"));
    const auto m = comData.match(texto);
    if (!m.hasMatch()) return {};
    return numero(m.captured(1).trimmed());
  }
  // The first character is the frame's mark; a text that is not a number
  // is a failed read, never a zero on the display.
  if (regras.saturno) return numero(texto.mid(1, digitos));
  if (regras.sp2600r) {
    static const QRegularExpression onze(QStringLiteral("[0-9]{11}"));
    const auto m = onze.match(texto);
    if (!m.hasMatch()) return {};
    return numero(m.captured(0).left(7));
  }
  static const QRegularExpression doze(QStringLiteral("[0-9]{12}"));
  const auto m = doze.match(texto);
  if (!m.hasMatch()) return {};
  return numero(m.captured(0).left(digitos));
}

void TRespostaTCP::Recebe(const QByteArray& bytes) {
  if (modelo_.trimmed() == kPrimeiroModelo) {
    acumulada_ += os::FromCp1252(bytes);
    acumulada_.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    static const QRegularExpression onze(QStringLiteral("([0-9]{11})"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString ultima;
    for (auto it = onze.globalMatch(acumulada_); it.hasNext();) ultima = it.next().captured(1);
    if (!ultima.isEmpty()) {
      liquido_ = ultima.left(digitos_);
      acumulada_.clear();
    } else if (acumulada_.size() > 512) {
      // A server that never sends a whole run must not grow the text forever.
      acumulada_ = acumulada_.right(512);
    }
    return;
  }
  const QString texto = os::FromCp1252(bytes.left(4000));
  liquido_.clear();
  static const QString marca = QStringLiteral("reg 83 :");
  const qsizetype i = texto.indexOf(marca);
  if (i >= 0) liquido_ = texto.mid(i + marca.size()).trimmed();
}

Leitura LeTextoPeso(const QString& texto) {
  const auto v = num::Decimal::DeTextoRegional(texto.trimmed());
  return v ? Leitura::DePeso(*v) : Leitura::DeFalha();
}

std::optional<QString> TExibicaoPeso::Exibe(const Leitura& l) {
  Leitura leitura = l;
  if (leitura.tipo == Leitura::Nada) return std::nullopt;
  if (leitura.tipo == Leitura::Repete) {
    if (!temLido_) return std::nullopt;
    leitura = lidoFalha_ ? Leitura::DeFalha() : Leitura::DePeso(lido_);
  }
  temLido_ = true;
  lidoFalha_ = leitura.tipo == Leitura::Falha;
  if (lidoFalha_) {
    ++falhas_;
    return falhas_ > 25 ? QStringLiteral("Erro") : QStringLiteral("Lendo...");
  }
  lido_ = leitura.peso;
  if (lido_ == num::Decimal() && ultimo_ != num::Decimal()) {
    // A single zero after a weight is a glitch of the scale; a second one is real.
    ultimo_ = num::Decimal();
    return std::nullopt;
  }
  falhas_ = 0;
  ultimo_ = lido_;
  return lido_.Texto();
}

// ---- settings -----------------------------------------------------------------

QStringList Velocidades() {
  return {QStringLiteral("110"),   QStringLiteral("300"),    QStringLiteral("600"),    QStringLiteral("1200"),
          QStringLiteral("2400"),  QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
          QStringLiteral("19200"), QStringLiteral("38400"),  QStringLiteral("56000"),  QStringLiteral("57600"),
          QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
}
QStringList Paridades() {
  return {QStringLiteral("Nenhuma"), QStringLiteral("Ímpar"), QStringLiteral("Par"), QStringLiteral("Marca"),
          QStringLiteral("Espaço")};
}
QStringList Paradas() { return {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")}; }
QStringList Fluxos() { return {QStringLiteral("Xon/Xoff"), QStringLiteral("Hardware"), QStringLiteral("Nenhum")}; }

int ConfigBalanca::PortaSerial() const {
  const QStringList portas = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                              QStringLiteral("COM4")};
  return static_cast<int>(portas.indexOf(portaDLL)) + 1;
}

QString CaminhoConfig(const QString& arquivo) { return os::ProgramFile(arquivo); }

LinhasConfig LeLinhasConfig(const QString& caminho, bool* lido) {
  LinhasConfig linhas;
  QFile f(caminho);
  const bool ok = f.open(QIODevice::ReadOnly);
  if (lido) *lido = ok;
  if (!ok) return linhas;
  for (QString linha : os::FromCp1252(f.readAll()).split(QLatin1Char('\n'))) {
    if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
    const qsizetype i = linha.indexOf(QLatin1Char('='));
    if (i < 0) {
      if (!linha.isEmpty()) linhas.append({linha, QString()});
      continue;
    }
    linhas.append({linha.left(i), linha.mid(i + 1)});
  }
  return linhas;
}

void GravaLinhasConfig(const QString& caminho, const LinhasConfig& linhas) {
  QByteArray bytes;
  for (const auto& [k, v] : linhas) bytes += os::ToCp1252(k + QLatin1Char('=') + v) + "\r\n";
  QSaveFile f(caminho);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(caminho));
}

bool CarregaConfig(const QString& caminho, int acesso, ConfigBalanca& c) {
  bool lido = false;
  const LinhasConfig linhas = LeLinhasConfig(caminho, &lido);
  if (!lido) return false;
  switch (acesso) {
    case AcessoDLL:
      c.portaDLL = Item({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")},
                        Valor(linhas, QStringLiteral("porta")).toUpper());
      return true;
    case AcessoDireto: {
      QString velocidade = Valor(linhas, QStringLiteral("velocidade"));
      // Older files hold the misspelt 115000 of the first speed list.
      if (velocidade == u"115000") velocidade = QStringLiteral("115200");
      c.porta = Item({QStringLiteral("COM1"), QStringLiteral("COM2")}, Valor(linhas, QStringLiteral("porta")));
      c.velocidade = Item(Velocidades(), velocidade);
      c.dados = Item({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
                     Valor(linhas, QStringLiteral("dados")));
      c.paridade = Item(Paridades(), Valor(linhas, QStringLiteral("paridade")));
      c.parada = Item(Paradas(), Valor(linhas, QStringLiteral("parada")));
      c.fluxo = Item(Fluxos(), Valor(linhas, QStringLiteral("fluxo")));
      const bool vazio = c.porta.isEmpty() || c.velocidade.isEmpty() || c.dados.isEmpty() || c.paridade.isEmpty() ||
                         c.parada.isEmpty() || c.fluxo.isEmpty();
      return !(vazio && caminho.contains(QStringLiteral("LeBarraFast.ini")));
    }
    case AcessoTCP: {
      c.modelo = Valor(linhas, QStringLiteral("balanca"));
      c.ip = Valor(linhas, QStringLiteral("ip")).trimmed().isEmpty() ? QStringLiteral("localhost")
                                                                      : Valor(linhas, QStringLiteral("ip"));
      // A missing, unreadable or zero port is the server's usual 1002.
      const auto porta = Inteiro(Valor(linhas, QStringLiteral("portaIP")));
      c.portaIP = porta && *porta != 0 ? static_cast<int>(*porta) : 1002;
      const auto digitos = Inteiro(Valor(linhas, QStringLiteral("digitos")));
      c.digitos = digitos ? static_cast<int>(*digitos) : 5;
      return true;
    }
    default:
      return true;
  }
}

void SalvaConfig(const QString& caminho, int acesso, const ConfigBalanca& c) {
  LinhasConfig linhas = LeLinhasConfig(caminho);
  switch (acesso) {
    case AcessoDLL:
      Define(linhas, QStringLiteral("porta"), c.portaDLL);
      break;
    case AcessoDireto:
      Define(linhas, QStringLiteral("porta"), c.porta);
      Define(linhas, QStringLiteral("velocidade"), c.velocidade);
      Define(linhas, QStringLiteral("dados"), c.dados);
      Define(linhas, QStringLiteral("paridade"), c.paridade);
      Define(linhas, QStringLiteral("parada"), c.parada);
      Define(linhas, QStringLiteral("fluxo"), c.fluxo);
      break;
    case AcessoTCP:
      Define(linhas, QStringLiteral("balanca"), c.modelo);
      Define(linhas, QStringLiteral("ip"), c.ip);
      Define(linhas, QStringLiteral("portaIP"), QString::number(c.portaIP));
      Define(linhas, QStringLiteral("digitos"), QString::number(c.digitos));
      break;
    default:
      return;
  }
  GravaLinhasConfig(caminho, linhas);
}

// ---- the vendor library -------------------------------------------------------

QStringList FuncoesBibliotecaBalanca() {
  return {QStringLiteral("W9091Serial"),  QStringLiteral("Select_Canal"),       QStringLiteral("Update_NoMotion"),
          QStringLiteral("Gross_Canal"),  QStringLiteral("Tare_Canal"),         QStringLiteral("Net_Canal"),
          QStringLiteral("Estado_EmMovimento"), QStringLiteral("Estado_Canal"), QStringLiteral("Close_Canal"),
          QStringLiteral("Deleta_Canal")};
}

TBalancaDLL::TBalancaDLL(dispositivos::TBibliotecaFornecedor& lib) : lib_(lib) {
  for (const QString& f : FuncoesBibliotecaBalanca())
    if (!lib_.Existe(f)) throw Exception(QStringLiteral("Método %1 não encontrada na %2.").arg(f, kBibliotecaBalanca));
}

void TBalancaDLL::Abre(int portaSerial) {
  dispositivos::ArgsFornecedor a{dispositivos::ArgFornecedor::I(portaSerial)};
  canal_ = lib_.Chama(QStringLiteral("W9091Serial"), a);
  if (canal_ < 0) {
    canal_ = -1;
    throw Exception(QStringLiteral("Balança via porta serial:\nNão foi possível realizar leitura."));
  }
}

QString TBalancaDLL::Texto(const QString& funcao) {
  dispositivos::ArgsFornecedor a{dispositivos::ArgFornecedor::I(canal_)};
  return lib_.ChamaTexto(funcao, a).trimmed();
}

QString TBalancaDLL::Le() {
  if (canal_ < 0) return Liquido;
  dispositivos::ArgsFornecedor sel{dispositivos::ArgFornecedor::I(canal_)};
  dispositivos::ArgsFornecedor upd{dispositivos::ArgFornecedor::I(canal_), dispositivos::ArgFornecedor::I(5000)};
  if (lib_.Chama(QStringLiteral("Select_Canal"), sel) == 0 || lib_.Chama(QStringLiteral("Update_NoMotion"), upd) != 0) {
    Bruto.clear(), Tara.clear(), Liquido.clear(), EmMovimento.clear();
    Estado = QStringLiteral("ERRO");
    return Liquido;
  }
  Bruto = Texto(QStringLiteral("Gross_Canal"));
  Tara = Texto(QStringLiteral("Tare_Canal"));
  Liquido = Texto(QStringLiteral("Net_Canal"));
  EmMovimento = Texto(QStringLiteral("Estado_EmMovimento"));
  Estado = Texto(QStringLiteral("Estado_Canal"));
  return Liquido;
}

void TBalancaDLL::Fecha() {
  if (canal_ < 0) return;
  for (const char* f : {"Close_Canal", "Deleta_Canal"}) {
    dispositivos::ArgsFornecedor a{dispositivos::ArgFornecedor::I(canal_)};
    lib_.Chama(QLatin1String(f), a);
  }
  canal_ = -1;
}

bool UsaSimulador() {
  return os::SettingsStore::ReadString(kSecao, QStringLiteral("Simulador"), QStringLiteral("N")).trimmed().toUpper() == u"S";
}

void DefineSimulador(bool ligado) {
  os::SettingsStore::WriteString(kSecao, QStringLiteral("Simulador"), ligado ? QStringLiteral("S") : QStringLiteral("N"));
}

dispositivos::TBalancaDLLSimulada& BalancaSimulada() {
  // It lives with the process, as the library would.
  static dispositivos::TBalancaDLLSimulada simulada;
  return simulada;
}

dispositivos::TBibliotecaFornecedor& BibliotecaBalanca() {
  auto& lib = Biblioteca();
  if (!lib && UsaSimulador()) lib = BalancaSimulada().Biblioteca();
  if (!lib) {
    const QString caminho = dispositivos::LocalizaBibliotecaFornecedor(kBibliotecaBalanca, os::ProgramFolder(),
                                                                      dispositivos::PastaSistemaFornecedor());
    // Every call takes the channel (or the port); the refresh takes the
    // wait too. The text calls answer a pointer to their text.
    QHash<QString, QByteArray> assinaturas;
    for (const QString& f : FuncoesBibliotecaBalanca()) assinaturas.insert(f, QByteArrayLiteral("i"));
    assinaturas.insert(QStringLiteral("Update_NoMotion"), "ii");
    lib = std::make_shared<dispositivos::TBibliotecaNativa>(caminho, assinaturas);
  }
  return *lib;
}

void DefineBibliotecaBalanca(std::shared_ptr<dispositivos::TBibliotecaFornecedor> lib) { Biblioteca() = std::move(lib); }

// ---- the connection -------------------------------------------------------

QString DispositivoSerial(const QString& porta) {
  const QString padrao = porta == u"COM2" ? QStringLiteral("/dev/ttyS1") : QStringLiteral("/dev/ttyS0");
  return os::SettingsStore::ReadString(kSecao, porta, padrao);
}

TConexaoBalanca::TConexaoBalanca(int acesso, ConfigBalanca config, RegrasSerial regras, QObject* parent)
    : QObject(parent), acesso_(acesso), config_(std::move(config)), regras_(regras) {}

TConexaoBalanca::~TConexaoBalanca() { Desconecta(); }

void TConexaoBalanca::Conecta() {
  Desconecta();
  if (acesso_ == AcessoNaoConfigurado)
    throw Exception(QStringLiteral(
        "Não foi possível comunicar com a balança.\nMotivo: Parâmetro TIPOACESSBALANC não está configurado."));
  if (acesso_ == AcessoDLL) {
    auto dll = std::make_unique<TBalancaDLL>(BibliotecaBalanca());
    dll->Abre(config_.PortaSerial());
    dll_ = std::move(dll);
  } else if (acesso_ == AcessoTCP) {
    resposta_ = std::make_unique<TRespostaTCP>(config_.modelo, config_.digitos);
    respondeu_ = true;
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { RecebeTCP(); });
    socket_->connectToHost(config_.ip, static_cast<quint16>(config_.portaIP));
  } else if (acesso_ == AcessoDireto) {
    if (config_.velocidade.isEmpty())
      throw Exception(QStringLiteral("Velocidade da porta serial da balança não escolhida."));
    serial_ = new QSerialPort(this);
    serial_->setPortName(DispositivoSerial(config_.porta == u"COM2" ? QStringLiteral("COM2") : QStringLiteral("COM1")));
    const auto velocidade = Inteiro(config_.velocidade);
    const auto dados = Inteiro(config_.dados);
    serial_->setBaudRate(velocidade ? static_cast<qint32>(*velocidade) : 4800);
    serial_->setDataBits(static_cast<QSerialPort::DataBits>(dados && *dados >= 5 && *dados <= 8 ? *dados : 5));
    static const QSerialPort::Parity paridades[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                    QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                    QSerialPort::SpaceParity};
    static const QSerialPort::StopBits paradas[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                    QSerialPort::TwoStop};
    static const QSerialPort::FlowControl fluxos[] = {QSerialPort::SoftwareControl, QSerialPort::HardwareControl,
                                                      QSerialPort::NoFlowControl};
    serial_->setParity(paridades[std::max<qsizetype>(0, Paridades().indexOf(config_.paridade))]);
    serial_->setStopBits(paradas[std::max<qsizetype>(0, Paradas().indexOf(config_.parada))]);
    serial_->setFlowControl(fluxos[std::max<qsizetype>(0, Fluxos().indexOf(config_.fluxo))]);
    connect(serial_, &QSerialPort::readyRead, this, [this] { RecebeSerial(); });
    if (!serial_->open(QIODevice::ReadWrite)) {
      const QString erro = serial_->errorString();
      delete serial_;
      serial_ = nullptr;
      throw Exception(QStringLiteral("Não foi possível abrir a porta da balança %1.\n%2")
                          .arg(DispositivoSerial(config_.porta), erro));
    }
    // On some systems the port applies its settings only once open.
    serial_->setBaudRate(velocidade ? static_cast<qint32>(*velocidade) : 4800);
  } else {
    return;
  }
  if (acesso_ == AcessoDLL || acesso_ == AcessoTCP) {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_->start(intervaloMs);
  }
}

void TConexaoBalanca::Desconecta() {
  if (timer_) {
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
  }
  if (serial_) {
    serial_->close();
    delete serial_;
    serial_ = nullptr;
  }
  if (socket_) {
    socket_->abort();
    delete socket_;
    socket_ = nullptr;
  }
  if (dll_) {
    dll_->Fecha();
    dll_.reset();
  }
}

void TConexaoBalanca::Poll() {
  Leitura leitura;
  if (acesso_ == AcessoDLL && dll_) {
    leitura = LeTextoPeso(dll_->Le());
  } else if (acesso_ == AcessoTCP && resposta_) {
    // A lost link or a server that did not answer the last request leaves
    // no weight to show: the last one may not be the truck's any more.
    const bool ligado = socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    if (!ligado || !respondeu_) resposta_->Limpa();
    if (ligado) {
      socket_->write(os::ToCp1252(config_.modelo));
      respondeu_ = false;
    }
    leitura = LeTextoPeso(resposta_->Liquido());
  } else {
    return;
  }
  if (aoLer) aoLer(leitura);
}

void TConexaoBalanca::RecebeTCP() {
  const QByteArray bytes = socket_->readAll();
  if (bytes.isEmpty() || !resposta_) return;
  respondeu_ = true;
  resposta_->Recebe(bytes);
}

void TConexaoBalanca::RecebeSerial() {
  const QString bloco = os::FromCp1252(serial_->readAll());
  if (bloco.isEmpty()) return;
  log_.append(bloco);
  const Leitura leitura = LeQuadroSerial(bloco, regras_);
  if (leitura.tipo != Leitura::Nada && aoLer) aoLer(leitura);
}

void GravaLogPesagem(const QStringList& blocos) {
  QByteArray bytes;
  for (const QString& b : blocos) bytes += os::ToCp1252(b) + "\r\n";
  QSaveFile f(CaminhoConfig(kArquivoLog));
  if (f.open(QIODevice::WriteOnly)) {
    f.write(bytes);
    f.commit();
  }
}

}  // namespace balanca

#pragma once
// The road scale: how a reading arrives (serial frames, the vendor's
// library polled once a second, a TCP scale server asked once a second),
// how each model's frames and replies are read, how a reading is shown on
// the weighing form, and the connection settings file. No widgets: the
// weighing windows own a TConexaoBalanca and show what it hands them.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"

class QSerialPort;
class QTcpSocket;
class QTimer;

namespace dispositivos {
class TBibliotecaFornecedor;
struct TBalancaDLLSimulada;
}

namespace balanca {

// Access modes (TIPOACESSBALANC).
enum Acesso { AcessoNaoConfigurado = -1, AcessoDireto = 0, AcessoDLL = 1, AcessoTCP = 2 };

// What one frame or poll gives the display.
struct Leitura {
  enum Tipo { Nada, Peso, Falha, Repete };  // Repete: show the last reading again
  Tipo tipo = Nada;
  num::Decimal peso;
  static Leitura DePeso(num::Decimal p) { return {Peso, p}; }
  static Leitura DeFalha() { return {Falha, {}}; }
};

// The serial frame rules of the installation.
struct RegrasSerial {
  bool sbr140 = false;   // BL-SBR140-RS232
  bool saturno = false;  // BALANCASATURNO
  int digitos = 6;       // NRODIGLEBALANCA; 0 or missing is 6
  bool sp2600r = false;  // BALANCASP2600R: the first 7 of a run of 11 digits
  // The load-order dialog's Saturno frame: 7 weight digits, then the
  // date and time ("(\d{7})\d{2}\d{2}/dd/mm/yyyy\d{2}:\d{4}").
  bool saturnoComData = false;
};
// One received block of the serial scale.
Leitura LeQuadroSerial(const QString& bloco, const RegrasSerial& regras);

// The replies of the TCP scale server. The first model sends runs of
// eleven digits, possibly split over several arrivals; the others answer
// "reg 83 :" followed by the weight.
class TRespostaTCP {
 public:
  static inline const QString kPrimeiroModelo = QStringLiteral("Toledo 8540");
  TRespostaTCP(QString modelo, int digitos) : modelo_(std::move(modelo)), digitos_(digitos) {}
  void Recebe(const QByteArray& bytes);
  // The weight text the next poll converts.
  const QString& Liquido() const { return liquido_; }
  void Limpa() { liquido_.clear(); acumulada_.clear(); }
  const QString& Acumulada() const { return acumulada_; }

 private:
  QString modelo_;
  int digitos_;
  QString liquido_, acumulada_;
};

// A weight text of a poll (library or TCP): the regional decimal form; any
// other text is a failed read.
Leitura LeTextoPeso(const QString& texto);

// The rules by which readings reach the gross or tare edit.
class TExibicaoPeso {
 public:
  // The text to put in the edit, or none when this reading shows nothing
  // (a single zero after a weight).
  std::optional<QString> Exibe(const Leitura& leitura);
  int Falhas() const { return falhas_; }
  num::Decimal Ultimo() const { return ultimo_; }
  void ZeraFalhas() { falhas_ = 0; }

 private:
  num::Decimal ultimo_, lido_;
  bool temLido_ = false, lidoFalha_ = false;
  int falhas_ = 0;
};

// ---- the settings file ----------------------------------------------------

// The file of the truck weighing form, of the others and of the load-order
// weighing dialog.
inline const QString kArquivoCarga = QStringLiteral("TvlCarga.ini");
inline const QString kArquivoPadrao = QStringLiteral("tvlexped.ini");
inline const QString kArquivoPeso = QStringLiteral("TvlPeso.ini");
inline const QString kArquivoLog = QStringLiteral("logPesagem.txt");

QStringList Velocidades();
QStringList Paridades();  // none, odd, even, mark, space
QStringList Paradas();    // 1, 1.5, 2
QStringList Fluxos();     // Xon/Xoff, hardware, none

struct ConfigBalanca {
  // Direct serial access: the chosen item of each list, empty for none.
  QString porta = QStringLiteral("COM1"), velocidade = QStringLiteral("4800"), dados = QStringLiteral("7"),
          paridade = QStringLiteral("Par"), parada = QStringLiteral("2"), fluxo = QStringLiteral("Xon/Xoff");
  // Library access: "COM1" to "COM4".
  QString portaDLL = QStringLiteral("COM1");
  int PortaSerial() const;  // 1 to 4; 0 for none
  // TCP access.
  QString modelo = TRespostaTCP::kPrimeiroModelo, ip = QStringLiteral("localhost");
  int portaIP = 1002, digitos = 5;
};

// The key=value lines of a settings file, in order (Windows-1252, CR LF).
using LinhasConfig = QList<QPair<QString, QString>>;
LinhasConfig LeLinhasConfig(const QString& caminho, bool* lido = nullptr);
void GravaLinhasConfig(const QString& caminho, const LinhasConfig& linhas);
// The path of a settings file: the program folder.
QString CaminhoConfig(const QString& arquivo);

// Reads the mode's keys into `config`. False when the file cannot be read,
// or, for direct access, when a choice is empty and the file is the barcode
// reader's: the settings dialog must then be shown.
bool CarregaConfig(const QString& caminho, int acesso, ConfigBalanca& config);
// Writes the mode's keys; the other modes' keys in the file stay.
void SalvaConfig(const QString& caminho, int acesso, const ConfigBalanca& config);

// ---- the vendor library -----------------------------------------------------

inline const QString kBibliotecaBalanca = QStringLiteral("PCLINK6.DLL");
// The ten functions, in binding order.
QStringList FuncoesBibliotecaBalanca();
// Whether the station's scale is the program's simulated one (section
// "Balanca", "Simulador"), and setting it.
bool UsaSimulador();
void DefineSimulador(bool ligado);
// The program's simulated scale, the one the library calls reach when the
// station says "Simulador": what it reads is what the truck on it weighs.
dispositivos::TBalancaDLLSimulada& BalancaSimulada();

// The library's calls over a loaded vendor library.
class TBalancaDLL {
 public:
  explicit TBalancaDLL(dispositivos::TBibliotecaFornecedor& lib);  // checks the ten functions
  // Opens the port; "Balança via porta serial:\nNão foi possível realizar leitura." on failure.
  void Abre(int portaSerial);
  // One poll: the net weight text; empty (and Estado "ERRO") when the channel
  // cannot be selected or refreshed.
  QString Le();
  void Fecha();
  int Canal() const { return canal_; }
  QString Bruto, Tara, Liquido, EmMovimento, Estado;

 private:
  QString Texto(const QString& funcao);
  dispositivos::TBibliotecaFornecedor& lib_;
  int canal_ = -1;
};

// The process's scale library: the simulated one when the settings store
// says "Simulador" in section "Balanca", else the native one from the
// program folder. Bound once.
dispositivos::TBibliotecaFornecedor& BibliotecaBalanca();
// Tests and the simulator put a library in place (null: back to loading).
void DefineBibliotecaBalanca(std::shared_ptr<dispositivos::TBibliotecaFornecedor> lib);

// ---- the connection -------------------------------------------------------

// The serial device of "COM1"/"COM2": the settings-store value of that name
// in section "Balanca", else /dev/ttyS0 and /dev/ttyS1.
QString DispositivoSerial(const QString& porta);

// One open connection to the scale. Serial blocks and TCP replies arrive
// through Qt's asynchronous port and socket; a one-second timer polls the
// library or asks the TCP server. Everything runs on the owner's thread, so
// closing never waits for another thread.
class TConexaoBalanca : public QObject {
 public:
  TConexaoBalanca(int acesso, ConfigBalanca config, RegrasSerial regras, QObject* parent = nullptr);
  ~TConexaoBalanca() override;
  // Raises Exception with the message of the failure.
  void Conecta();
  void Desconecta();
  // One poll, as the timer does it (tests call it instead of waiting).
  void Poll();
  // The serial blocks received (the log of the weighing).
  const QStringList& Log() const { return log_; }
  int intervaloMs = 1000;
  // Each reading: the display decides what to show.
  std::function<void(const Leitura&)> aoLer;

 private:
  void RecebeSerial();
  void RecebeTCP();
  int acesso_;
  ConfigBalanca config_;
  RegrasSerial regras_;
  QSerialPort* serial_ = nullptr;
  QTcpSocket* socket_ = nullptr;
  QTimer* timer_ = nullptr;
  std::unique_ptr<TBalancaDLL> dll_;
  std::unique_ptr<TRespostaTCP> resposta_;
  bool respondeu_ = true;
  QStringList log_;
};

// Writes the log of a closed weighing form
// into "logPesagem.txt" of the program folder, replacing an earlier one.
void GravaLogPesagem(const QStringList& blocos);

}  // namespace balanca

#pragma once
// Simulated road scales: the vendor library's ten channel calls, a serial
// scale on a pseudo-terminal that sends the frames it is given, and a local
// TCP scale server that answers each request with the reply it is given.
// The tests use them, and the program when the settings store says
// "Simulador" in section "Balanca".
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace dispositivos {

class TBibliotecaSimulada;

// The scale behind the simulated "PCLINK6.DLL".
struct TBalancaDLLSimulada {
  int canal = 3;             // what W9091Serial answers (negative: failure)
  bool falhaSelecao = false;  // Select_Canal answers 0
  bool falhaLeitura = false;  // Update_NoMotion answers non-zero
  QString bruto, tara, liquido = QStringLiteral("0"), emMovimento = QStringLiteral("0"), estado = QStringLiteral("OK");
  QStringList chamadas;  // "Funcao(arg)" in call order
  // The library over this scale (kept alive by the caller).
  std::shared_ptr<TBibliotecaSimulada> Biblioteca();
};

// A serial scale on a pseudo-terminal: the program opens Dispositivo() as
// its serial port; Envia writes a frame as the scale would.
class TBalancaSerialSimulada {
 public:
  TBalancaSerialSimulada();  // throws platform Exception when no terminal can be made
  ~TBalancaSerialSimulada();
  QString Dispositivo() const { return dispositivo_; }
  void Envia(const QByteArray& quadro);

 private:
  int mestre_ = -1, escravo_ = -1;
  QString dispositivo_;
};

// A TCP scale server on the loopback: each request is recorded; the replies
// queued by Responde go out in order, one per request, each reply's parts as
// separate writes; with no reply queued, the server stays silent.
class TServidorBalancaSimulado {
 public:
  TServidorBalancaSimulado();
  ~TServidorBalancaSimulado();
  quint16 Porta() const;
  void Responde(QList<QByteArray> partes);
  QList<QByteArray> pedidos;
  // Drops every client (a lost link).
  void Derruba();

 private:
  std::unique_ptr<QTcpServer> servidor_;
  QList<QTcpSocket*> clientes_;
  QList<QList<QByteArray>> respostas_;
};

}  // namespace dispositivos

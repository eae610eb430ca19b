#pragma once
// A simulated NF-e transmission server: a TCP server on 127.0.0.1 that
// speaks the server's protocol (a request "service:key=value;...@<xml>"
// ended by a zero byte; a reply of name=value lines, after which the
// connection is closed). It answers every service with a scripted reply
// (status, batch reception with a receipt number, batch return per access
// key, cancellation, voiding, events, DPEC, signing with a dummy Signature
// element), can be told to fail (error lists, replies in pieces, slow
// replies, silence, one byte at a time) and keeps a log of every request.
//
// The server runs on a thread of its own, so that a client blocking on the
// calling thread is still answered. There is one simulator for the whole
// program: the program starts it when DV_NFE_SERVIDOR_SIMULADO is "S"
// (IniciaServidorNFeSimuladoDoAmbiente), tests make their own on a free
// port. Services are added to this one server, never to a second one.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;

namespace devices {

class TServidorNFeSimulado {
 public:
  // How the next replies go out.
  enum class Modo {
    Normal,      // the whole reply at once, then the connection is closed
    EmPedacos,   // in PedacosResposta pieces, PausaMs apart
    Lenta,       // PausaMs of silence, then the whole reply
    Silencio,    // nothing is ever sent; the connection stays open
    UmByte,      // the request read and the reply written one byte at a time
    FechaCalado  // the connection is closed without a reply
  };
  struct Pedido {
    QByteArray bruto;   // the bytes received, up to and with the zero byte
    QString texto;      // the request without its zero byte
    QString servico;    // the name before ":"
    QHash<QString, QString> chaves;  // the header's key=value pairs
    QString xml;        // what follows "@"
  };

  // porta 0: any free port (tests); the program uses 2020.
  explicit TServidorNFeSimulado(quint16 porta = 0);
  ~TServidorNFeSimulado();
  TServidorNFeSimulado(const TServidorNFeSimulado&) = delete;
  TServidorNFeSimulado& operator=(const TServidorNFeSimulado&) = delete;

  bool Ouvindo() const { return porta_ != 0; }
  quint16 Porta() const { return porta_; }

  // A reply of one's own for a service (name=value lines joined by CR LF),
  // in place of the scripted one; an empty QString gives back the script.
  void DefineResposta(const QString& servico, const QString& resposta);
  // The next reply of the service, once, before the scripted ones.
  void RespostaUnica(const QString& servico, const QString& resposta);
  // The authority's answer code for a key in the batch return (100 unless
  // set: 110 denied, 204 and other 2xx rejected).
  void DefineStatusChave(const QString& chave, int cStat);
  // The same for every key of a note number (positions 26 to 34 of the key),
  // for notes numbered while they are sent.
  void DefineStatusNumero(qint64 numNota, int cStat);
  void DefineModo(Modo modo, int pausaMs = 0, int pedacos = 3);

  // The requests received, oldest first.
  QList<Pedido> Pedidos() const;
  void LimpaPedidos();

  // The reply the script gives to a request (also used by the server).
  QString RespostaRoteirizada(const Pedido& pedido);
  static Pedido LePedido(const QByteArray& bruto);

 private:
  class Trabalhador;
  friend class Trabalhador;
  struct Estado;
  std::unique_ptr<Estado> e_;
  QThread* thread_ = nullptr;
  Trabalhador* trabalhador_ = nullptr;
  quint16 porta_ = 0;
};

// The program's simulator, started on 127.0.0.1:2020 when the environment
// variable DV_NFE_SERVIDOR_SIMULADO is "S"; null otherwise.
TServidorNFeSimulado* IniciaServidorNFeSimuladoDoAmbiente();

}  // namespace devices

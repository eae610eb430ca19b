#pragma once
// A small HTTPS server on 127.0.0.1 for tests of clients of web services:
// a key and a self-signed certificate for 127.0.0.1 are made when the
// server starts (the certificate's file is what a client must trust), and
// each request is answered by the test's handler, one at a time, on a
// thread of its own.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace dvtest {

struct PedidoHttp {
  QByteArray Metodo, Caminho;             // "POST", "/vex/service.sbr?..."
  QHash<QByteArray, QByteArray> Cabecalhos;  // names in lower case
  QByteArray Corpo;
};
struct RespostaHttp {
  int Status = 200;
  QByteArray TipoConteudo = "text/html; charset=utf-8";
  QList<QByteArray> CabecalhosExtras;  // "Set-Cookie: ..."
  QByteArray Corpo;
};

class ServidorHttps {
 public:
  explicit ServidorHttps(std::function<RespostaHttp(const PedidoHttp&)> atende);
  ~ServidorHttps();
  // "https://127.0.0.1:<port>"
  QString Endereco() const;
  // The PEM file of the server's certificate.
  QString ArquivoCertificado() const { return certificado_; }
  // False when the key, the certificate or the socket could not be made.
  bool Ativo() const { return socket_ >= 0; }

 private:
  void Roda();
  std::function<RespostaHttp(const PedidoHttp&)> atende_;
  QTemporaryDir pasta_;
  QString certificado_;
  void* ctx_ = nullptr;
  int socket_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread thread_;
};


// The company's web services as a script: a login answers status "1" with
// the session Sessao, a logout status "1"; any other service answers what
// was scripted for it (the oldest reply first; without one, status "1" and
// an empty body). Every request is kept.
class RoteiroServicosWeb {
 public:
  QByteArray Sessao = "SESS42";
  // status: the root's status; corpo: the inner XML of responseBody;
  // mensagem: the text sent Base64-encoded in statusMessage.
  void Responde(const QByteArray& servico, const QByteArray& status, const QByteArray& corpo = {},
                const QString& mensagem = {});
  std::function<RespostaHttp(const PedidoHttp&)> Atendente();
  QList<PedidoHttp> Pedidos();
  // The serviceName of each request, in order.
  QList<QByteArray> Servicos();

 private:
  RespostaHttp Atende(const PedidoHttp& p);
  std::mutex m_;
  QList<PedidoHttp> pedidos_;
  QHash<QByteArray, QList<RespostaHttp>> roteiro_;
};

}  // namespace dvtest

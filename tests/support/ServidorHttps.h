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

}  // namespace dvtest

#pragma once
// A small HTTPS client for the company's web services: every request of
// one client shares its cookies (kept in memory for the client's life, as
// a browser keeps a login's session), only https addresses are accepted,
// and the server's certificate and host name are always checked. Nothing
// sent or received is logged.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TClienteWeb {
 public:
  TClienteWeb();
  ~TClienteWeb();
  TClienteWeb(const TClienteWeb&) = delete;
  TClienteWeb& operator=(const TClienteWeb&) = delete;

  // A file of certificate authorities trusted besides the system's (empty:
  // the system's only).
  QString ArquivoCA;
  int TempoLimiteSeg = 30;

  struct TResposta {
    long Status = 0;
    QByteArray Corpo;
  };
  // Raises "O endereço dos serviços web deve começar por https://." for any
  // other address.
  static void ConfereEndereco(const QString& url);
  // A failure to reach the server (refused, untrusted certificate, wrong
  // host) raises ETransporte.
  TResposta Post(const QString& url, const QByteArray& corpo, const QStringList& cabecalhos);
  TResposta Get(const QString& url);

  struct ETransporte : std::exception {
    explicit ETransporte(QString d) : Detalhe(std::move(d)) {}
    const char* what() const noexcept override { return "falha de transporte"; }
    QString Detalhe;
  };

 private:
  TResposta Executa(const QString& url, const QByteArray* corpo, const QStringList& cabecalhos);
  void* curl_ = nullptr;
};

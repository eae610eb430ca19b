#pragma once
// The link to the NF-e transmission server: a TCP connection per request to
// the first server of the host list that accepts, the request written
// whole with its zero byte, the reply read until a zero byte, the end of
// the stream or a pause after data, and the reply's name=value lines.
// One request at a time: the module has one link.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QTcpSocket;

// The most characters a request or a reply may have.
inline constexpr int kTamanhoMaximoNFe = 500000;

// Where a request goes: the authority's state (or "SCAN", "DPEC") and the
// sending option of the layouts that carry one.
struct TRoteamentoNFe {
  QString uf, opcaoEnvio;
};

class TLigacaoServidorNFe {
 public:
  TLigacaoServidorNFe();
  ~TLigacaoServidorNFe();
  TLigacaoServidorNFe(const TLigacaoServidorNFe&) = delete;
  TLigacaoServidorNFe& operator=(const TLigacaoServidorNFe&) = delete;

  // Hosts separated by ";": "localhost" or four dot-separated numbers, with
  // an optional ":port" (2020 when missing). Empty: "localhost".
  QString Servidores;
  // Bounds each wait for the server (milliseconds).
  int TempoLimiteMs = 600000;
  // The pause after data that ends a reply, and the length of one pass of
  // the wait for the first byte (51 empty passes give up when counted).
  int PassoMs = 1000;
  int MaximoPassosVazios = 50;

  // Connects to the first host that accepts; raises "Erro iniciando conexão
  // com o servidor de NFE." with the reason.
  void ConectaServidor();
  void DesconectaServidor();
  bool ServidorConectado() const;
  // The host and port of the open connection.
  QString HostConectado() const;
  quint16 PortaConectada() const;
  // Writes the text and its zero byte, every byte, within the time-out.
  void writeToStream(const QString& pedido);
  // Reads the reply (contaVazias: the wait for the first byte counts empty
  // passes and gives up after MaximoPassosVazios + 1; otherwise it is
  // bounded by TempoLimiteMs). A reply over kTamanhoMaximoNFe characters
  // raises.
  QString LeResposta(bool contaVazias);
  // A fresh connection, the request, its reply, the connection closed (also
  // on errors).
  QString Executa(const QString& pedido, bool contaVazias);

 private:
  std::unique_ptr<QTcpSocket> socket_;
  QString host_;
  quint16 porta_ = 0;
};

// The reply's lines (CR LF or LF separated, empty lines left out).
QStringList LinhasResposta(const QString& resposta);
// The value of the first line whose name matches, whatever the case; empty
// when there is none.
QString ValorResposta(const QStringList& linhas, const QString& nome);
// "Erros encontrados:" and the messages of the reply's "erro" value, one a
// line, appended to linhas.
void FormataErros(const QStringList& resposta, QStringList& linhas);
// The class of an answer code of the tax authority (0 when unknown, empty
// or not a number).
int ClasseStatus(const QString& cStat);

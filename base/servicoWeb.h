#pragma once
// The company's web services over TClienteWeb: the addresses of a service,
// the serviceRequest envelope, the reply's status and Base64 message, and
// the one login (and its logout) every caller uses. The login writes the
// user's login row (CHAVE "IDTOVRW00000") with the digest of a new
// one-time number; the number itself travels only in the request body
// over verified HTTPS. The password and the session id are never logged
// nor shown.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/clienteWeb.h"

class TDmTSI;

namespace servicoWeb {
// The value escaped for an XML text or attribute (& < > " ').
QString EscapaXml(const QString& v);
// The base address of the services: a "/" appended when it does not end
// in one; empty stays empty.
QString Base(const QString& url);
// base + module + "/service.sbr?serviceName=" + service, with
// "&counter=N" when contador > 0.
QString Url(const QString& base, const QString& modulo, const QString& servico, qint64 contador);
// The request: serviceRequest serviceName="..." with one requestBody
// holding the lines given (already XML), one element a line, each line
// ended by CR LF.
QByteArray Envelope(const QString& servico, const QStringList& linhasCorpo);
// The login body (values escaped), its lines ended by CR LF.
QByteArray CorpoLogin(const QString& usuario, const QString& senha, const QString& digest, int codUsu,
                      const QString& chave, qint64 numero);
// The user's login row key.
QString ChaveLogin();

// What the reply says: the root's status, the decoded statusMessage, the
// texts of responseBody's children and the attributes of its "resultado".
struct TRespostaServico {
  QString Status;
  QString Mensagem;
  QString IdSessao;
  bool TemResultado = false;
  QHash<QString, QString> Resultado;
  // A count attribute of "resultado"; -1 when missing.
  qint64 Quantidade(const QString& atributo) const;
};
// Raises "Resposta inválida do serviço web." when the text is no XML.
TRespostaServico LeResposta(const QByteArray& corpo);
// The Base64 text without its line breaks, decoded (ends with a line break).
QString DecodificaMensagem(const QString& base64);

// Writes the user's login row with the digest of the number, in a
// transaction of its own (the server must see it committed). Refuses
// inside a transaction with "Rotina \"<rotina>\" não pode ser utilizada
// ..." before writing anything.
void GravaLinhaLogin(TDmTSI& dm, const QString& rotina, qint64 numero);
// Clears the number's digest from the user's login row.
void LimpaLinhaLogin(TDmTSI& dm);
// The login request itself: the row written, then the body posted to the
// url given (the caller built it with its own counter).
TClienteWeb::TResposta Login(TDmTSI& dm, TClienteWeb& cliente, const QString& rotina, const QString& url,
                             qint64 numero);

// One session of the services: login, one call, logout.
class TSessao {
 public:
  TSessao(TDmTSI& dm, TClienteWeb& cliente, QString base, std::function<qint64()> contador,
          std::function<qint64()> numeroAleatorio);
  // Posts the request; status "0" raises the decoded message; "1" is
  // success; any other status (or none) shows "Erro na utilização do serviço no
  // TovrelaW." with the message and the service (without the session id)
  // and raises it as a failure.
  TRespostaServico Chama(const QString& url, const QByteArray& corpo);
  void Entra();
  void Sai();
  // Builds the request, logs in, calls, reads, and logs out also when the
  // reading fails (a refused call leaves the session to the next login).
  TRespostaServico Executa(const QString& modulo, const QString& servico, bool comContador,
                           const QStringList& linhasCorpo);
  const QString& IdSessao() const { return idSessao_; }
  QString Base;

 private:
  TDmTSI& dm_;
  TClienteWeb& cliente_;
  std::function<qint64()> contador_, numero_;
  QString idSessao_;
};
}  // namespace servicoWeb

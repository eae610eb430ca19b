/*
 * Carries one request at a time to the NF-e transmission server over TCP and turns the reply text
 * into values the callers can test. Executa is the whole path: it connects to a host of the list,
 * writes the request, reads the reply and drops the connection. All these steps share the one
 * socket, so connecting first closes whatever was open. The free functions below need no
 * connection: the reply is split into lines, then values are looked up by name, and error texts
 * and answer codes are interpreted from those.
 */
#include "fiscal/nfe/ligacaoServidor.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include "base/rotinas.h"
#include "platform/Exception.h"

namespace {
namespace ligacaoServidor {

const QString kNaoAtivo = QStringLiteral("O servidor de Nota Fiscal Eletrônica não está ativo.");

[[noreturn]] void FalhaConexao(const QString& motivo) {
  throw Exception(QStringLiteral("Erro iniciando conexão com o servidor de NFE.\n\rMotivo: ") + motivo);
}

}  // namespace ligacaoServidor
}  // namespace

// Constructor and destructor are defined here because the header only forward-declares QTcpSocket,
// and the unique_ptr needs the complete type to destroy it.
TLigacaoServidorNFe::TLigacaoServidorNFe() = default;
TLigacaoServidorNFe::~TLigacaoServidorNFe() { DesconectaServidor(); }

void TLigacaoServidorNFe::ConectaServidor() {
  using namespace ligacaoServidor;
  DesconectaServidor();
  QString lista = Servidores.trimmed();
  if (lista.isEmpty()) lista = QStringLiteral("localhost");
  // Entries are tried from left to right. A list made only of separators, such as ";", gives no
  // entry and ends in the "não está ativo" failure.
  for (const QString& bruto : lista.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString entrada = bruto.trimmed();
    if (entrada.isEmpty()) continue;
    // An entry refused by the check ends the attempt with its reason; later entries are not tried.
    try {
      ValidaIP(entrada);
    } catch (const Exception& e) {
      FalhaConexao(e.Message());
    }
    QString host = entrada, porta = QStringLiteral("2020");
    // "localhost:3030" is cut at the colon into host "localhost" and port 3030; without a colon
    // the whole entry is the host.
    const qsizetype doisPontos = entrada.indexOf(QLatin1Char(':'));
    if (doisPontos >= 0) {
      host = entrada.left(doisPontos);
      porta = entrada.mid(doisPontos + 1, 10);
    }
    // Only the loopback name is looked up: any other entry is an address.
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(host, static_cast<quint16>(porta.toUInt()));
    // Each host gets at most 30 seconds, even when TempoLimiteMs is longer, so that a dead host
    // doesn't hold up the next one for the full time-out.
    if (s->waitForConnected(qMin(TempoLimiteMs, 30000))) {
      socket_ = std::move(s);
      host_ = host;
      porta_ = static_cast<quint16>(porta.toUInt());
      return;
    }
    s->abort();
  }
  FalhaConexao(kNaoAtivo);
}

// May be called again with nothing open. It aborts instead of closing gently, so bytes still
// waiting to go out are dropped.
void TLigacaoServidorNFe::DesconectaServidor() {
  if (!socket_) return;
  socket_->abort();
  socket_.reset();
  host_.clear();
  porta_ = 0;
}

bool TLigacaoServidorNFe::ServidorConectado() const {
  return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QString TLigacaoServidorNFe::HostConectado() const { return host_; }
quint16 TLigacaoServidorNFe::PortaConectada() const { return porta_; }

void TLigacaoServidorNFe::writeToStream(const QString& pedido) {
  const QString recusa =
      QStringLiteral("Não foi possível enviar os dados para o servidor de Nota Fiscal Eletrônica. \"writeToStream\"");
  if (!ServidorConectado()) throw Exception(recusa);
  QByteArray bytes = pedido.toUtf8();
  bytes.append('\0');
  // Every byte goes out, however the connection takes them, within the
  // time-out: a request cut short would reach the server as another one.
  if (socket_->write(bytes) != bytes.size()) throw Exception(recusa);
  QElapsedTimer relogio;
  relogio.start();
  while (socket_->bytesToWrite() > 0) {
    const qint64 resta = TempoLimiteMs - relogio.elapsed();
    if (resta <= 0 || socket_->state() != QAbstractSocket::ConnectedState) throw Exception(recusa);
    // A wait that ends without progress is not yet a failure while the connection stands: the loop
    // goes round and the remaining time decides.
    if (!socket_->waitForBytesWritten(static_cast<int>(resta)) &&
        socket_->state() != QAbstractSocket::ConnectedState)
      throw Exception(recusa);
  }
}

QString TLigacaoServidorNFe::LeResposta(bool contaVazias) {
  QByteArray resposta;
  if (!socket_) return QString();
  int vazias = 0;
  QElapsedTimer relogio;
  relogio.start();
  // Checks the size after each piece is added, so an endless reply is stopped while it arrives.
  auto guarda = [&](const QByteArray& bytes) {
    resposta += bytes;
    if (resposta.size() > kTamanhoMaximoNFe)
      throw Exception(QStringLiteral("A resposta do servidor de Nota Fiscal Eletrônica passou de %1 caracteres e foi "
                                     "recusada.")
                          .arg(kTamanhoMaximoNFe));
  };
  for (;;) {
    if (socket_->bytesAvailable() > 0 || socket_->waitForReadyRead(PassoMs)) {
      guarda(socket_->readAll());
      // A zero byte ends the reply.
      if (resposta.contains('\0')) break;
      vazias = 0;
      continue;
    }
    // Nothing in this pass: the end of the stream ends the reply, and so
    // does a pause after data (the server's own way of ending one).
    if (socket_->state() != QAbstractSocket::ConnectedState) {
      // The last bytes can arrive together with the close, so they are taken before the reply is
      // considered ended.
      if (socket_->bytesAvailable() > 0) {
        guarda(socket_->readAll());
        continue;
      }
      break;
    }
    if (!resposta.isEmpty()) break;
    if (contaVazias) {
      if (++vazias > MaximoPassosVazios) break;
    } else if (relogio.elapsed() >= TempoLimiteMs) {
      break;
    }
  }
  const qsizetype zero = resposta.indexOf('\0');
  if (zero >= 0) resposta.truncate(zero);
  // Decoding waits until all the bytes are in, since an accented letter may be split between two
  // reads.
  return QString::fromUtf8(resposta);
}

QString TLigacaoServidorNFe::Executa(const QString& pedido, bool contaVazias) {
  struct Fecha {
    TLigacaoServidorNFe& l;
    ~Fecha() { l.DesconectaServidor(); }
  } fecha{*this};
  ConectaServidor();
  writeToStream(pedido);
  return LeResposta(contaVazias);
}

// An empty reply gives an empty list, which EnviaLoteNFe takes as no answer.
QStringList LinhasResposta(const QString& resposta) {
  QStringList linhas;
  for (QString l : resposta.split(QLatin1Char('\n'))) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!l.isEmpty()) linhas << l;
  }
  return linhas;
}

QString ValorResposta(const QStringList& linhas, const QString& nome) {
  for (const QString& l : linhas) {
    // Only the first "=" separates, so "erro=a=b" has the value "a=b". Missing names and empty
    // values look the same to the caller.
    const qsizetype igual = l.indexOf(QLatin1Char('='));
    if (igual < 0) continue;
    if (l.left(igual).compare(nome, Qt::CaseInsensitive) == 0) return l.mid(igual + 1);
  }
  return QString();
}

void FormataErros(const QStringList& resposta, QStringList& linhas) {
  linhas << QStringLiteral("Erros encontrados:");
  // The added separator lets the loop take the last message like the others: "A_CRLF_B" becomes
  // "A_CRLF_B_CRLF_" and gives the lines A and B.
  QString resto = ValorResposta(resposta, QStringLiteral("erro")) + QStringLiteral("_CRLF_");
  const QString separador = QStringLiteral("_CRLF_");
  for (qsizetype p = resto.indexOf(separador); p >= 0; p = resto.indexOf(separador)) {
    linhas << resto.left(p).trimmed();
    resto = resto.mid(p + separador.size());
  }
}

int ClasseStatus(const QString& cStat) {
  bool ok = false;
  const int c = cStat.trimmed().toInt(&ok);
  if (!ok) return 0;
  switch (c) {
    case 100: case 150: return 1;
    case 101: case 151: return 2;
    case 102: return 3;
    case 103: return 4;
    case 104: return 5;
    case 105: return 6;
    case 106: return 7;
    case 107: return 8;
    case 108: return 9;
    case 109: return 10;
    case 110: case 301: case 302: return 11;
    case 124: return 13;
    case 125: return 14;
    case 126: case 127: return 15;
    case 128: return 16;
    case 135: case 136: return 17;
    default: break;
  }
  // Ranges are tested after the single codes: 204 gives 12, while 303 falls in no range and gives
  // 0.
  if ((c >= 201 && c <= 299) || (c >= 401 && c <= 700) || c == 999) return 12;
  return 0;
}

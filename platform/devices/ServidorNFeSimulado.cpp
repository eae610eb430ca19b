/*
 * Runs a loopback TCP server that answers electronic-invoice service requests with made-up
 * replies. A request is a header and an optional XML, ended by a zero byte; the worker gathers
 * bytes up to that zero, LePedido splits them, RespostaRoteirizada picks or builds the text, and
 * Responde sends it in the current delivery mode. The sockets live on the worker's own thread
 * while scripts and logs are used from other threads, so what both sides share sits in Estado
 * behind one mutex. Receipts issued for a batch are remembered there, which lets a later receipt
 * query list the keys of that batch.
 */
#include "platform/devices/ServidorNFeSimulado.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace devices {

namespace {
namespace servidorNFeSimulado {

// A fixed block put into every "signed" document. SignedInfo is empty, so it satisfies a search
// for the element but not a real signature check.
const char* const kAssinatura =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/>"
    "<SignatureValue>U0lNVUxBRE8=</SignatureValue></Signature>";

QString Agora() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")); }

// The element from "<nome" to its closing tag, with the dummy signature
// put before that closing tag; empty when the element is missing.
QString AssinaElemento(const QString& xml, const QString& nome) {
  const qsizetype inicio = xml.indexOf(QLatin1Char('<') + nome);
  const QString fecho = QStringLiteral("</") + nome + QLatin1Char('>');
  const qsizetype fim = xml.lastIndexOf(fecho);
  // The second test also covers a missing closing tag, where fim is -1. For "<NFe>a</NFe>" the
  // result is "<NFe>a", the signature, then "</NFe>".
  if (inicio < 0 || fim < inicio) return QString();
  return xml.mid(inicio, fim - inicio) + QString::fromLatin1(kAssinatura) + fecho;
}

QString Linhas(const QStringList& linhas) { return linhas.join(QStringLiteral("\r\n")); }

}  // namespace servidorNFeSimulado
}  // namespace

// Everything the worker thread and the callers share; each access needs the mutex. The two
// counters start at zero for each server, so receipt and protocol numbers repeat from run to run.
struct TServidorNFeSimulado::Estado {
  mutable QMutex mutex;
  QHash<QString, QString> respostas;
  // Queued one-time replies per service, used up before the standing ones in respostas.
  QHash<QString, QStringList> unicas;
  QHash<QString, int> statusChave;
  // Keyed by note number; an entry in statusChave for the full access key takes precedence.
  QHash<qint64, int> statusNumero;
  QHash<QString, QStringList> lotes;  // receipt number -> keys
  qint64 ultimoRecibo = 0;
  qint64 ultimoProtocolo = 0;
  Modo modo = Modo::Normal;
  int pausaMs = 0;
  int pedacos = 3;
  QList<Pedido> pedidos;
};

// Lives on the server's thread: the listening socket and the connections.
class TServidorNFeSimulado::Trabalhador : public QObject {
 public:
  explicit Trabalhador(TServidorNFeSimulado& s) : s_(s) {}

  // Must run on the worker's thread, because the QTcpServer is created as a child of this object
  // and has to belong to the same thread. Returns the port actually bound, so asking for 0 yields
  // whichever free port the system chose; a result of 0 means that listening failed.
  quint16 Inicia(quint16 porta) {
    servidor_ = new QTcpServer(this);
    QObject::connect(servidor_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* c = servidor_->nextPendingConnection()) Atende(c);
    });
    if (!servidor_->listen(QHostAddress::LocalHost, porta)) return 0;
    return servidor_->serverPort();
  }

 private:
  void Atende(QTcpSocket* c) {
    Modo modo;
    {
      // This copy of the mode governs only how the request is received. Responde reads the mode
      // again, so a change made in between still affects the reply.
      QMutexLocker l(&s_.e_->mutex);
      modo = s_.e_->modo;
    }
    // With room for a single byte in the socket's buffer, unread data backs up towards the client,
    // which tests how it copes with slow writes.
    if (modo == Modo::UmByte) c->setReadBufferSize(1);
    // Shared pointers, because the buffer and the flag must outlive this method and last as long
    // as the connection's handler.
    auto pedido = std::make_shared<QByteArray>();
    auto respondido = std::make_shared<bool>(false);
    QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    QObject::connect(c, &QTcpSocket::readyRead, c, [this, c, pedido, respondido, modo] {
      // One request per connection: whatever arrives after the zero byte was seen is read and
      // dropped.
      if (*respondido) {
        c->readAll();
        return;
      }
      if (modo == Modo::UmByte) {
        // One byte per pass: the client's write must wait for room.
        *pedido += c->read(1);
        // Qt does not repeat readyRead for data already buffered, so the signal is raised again
        // from the event loop while a byte is left.
        if (c->bytesAvailable() > 0) QTimer::singleShot(0, c, [c] { emit c->readyRead(); });
      } else {
        *pedido += c->readAll();
      }
      // A request may arrive in several chunks; until the terminator is there, the handler just
      // waits for the next one.
      const qsizetype zero = pedido->indexOf('\0');
      if (zero < 0) return;
      *respondido = true;
      Pedido p = TServidorNFeSimulado::LePedido(pedido->left(zero));
      // The raw copy keeps the terminating zero, unlike the text that LePedido parses.
      p.bruto = pedido->left(zero + 1);
      // This call takes the mutex itself, so it must stay outside the lock below; the mutex is not
      // recursive and would deadlock. The request is logged before the reply goes out, so a client
      // that has its answer will find the request in Pedidos().
      const QString resposta = s_.RespostaRoteirizada(p);
      {
        QMutexLocker l(&s_.e_->mutex);
        s_.e_->pedidos.append(p);
      }
      Responde(c, resposta.toUtf8());
    });
  }

  void Responde(QTcpSocket* c, const QByteArray& bytes) {
    Modo modo;
    int pausa, pedacos;
    {
      // The settings are copied and the lock released before sending, so timers and socket writes
      // never hold up the callers of the public methods.
      QMutexLocker l(&s_.e_->mutex);
      modo = s_.e_->modo;
      pausa = s_.e_->pausaMs;
      // At least one piece, since the piece size is found by dividing by this number.
      pedacos = qMax(1, s_.e_->pedacos);
    }
    // Timers may fire after the client has gone and the socket was deleted; the QPointer then
    // reads null and the step does nothing.
    QPointer<QTcpSocket> sc(c);
    auto fecha = [sc] {
      if (sc) sc->disconnectFromHost();
    };
    switch (modo) {
      // The connection stays open without an answer until the client gives up and closes it.
      case Modo::Silencio:
        return;
      case Modo::FechaCalado:
        fecha();
        return;
      case Modo::Lenta:
        QTimer::singleShot(pausa, c, [sc, bytes, fecha] {
          if (sc) sc->write(bytes);
          fecha();
        });
        return;
      case Modo::EmPedacos: {
        // Rounded up, so that the pieces cover the whole reply: 10 bytes in 3 pieces give 4, 4 and
        // 2. Short replies can leave the last piece empty, but it still closes the connection.
        const qsizetype tamanho = (bytes.size() + pedacos - 1) / pedacos;
        for (int i = 0; i < pedacos; ++i) {
          const QByteArray parte = bytes.mid(i * tamanho, tamanho);
          const bool ultimo = i == pedacos - 1;
          // Piece i leaves after i times the pause: with 100 ms, at 0, 100 and 200 ms.
          QTimer::singleShot(i * pausa, c, [sc, parte, ultimo, fecha] {
            if (sc) {
              sc->write(parte);
              sc->flush();
            }
            if (ultimo) fecha();
          });
        }
        return;
      }
      case Modo::UmByte: {
        auto resto = std::make_shared<QByteArray>(bytes);
        // The step has to reschedule itself, so it lives in a shared function object that it also
        // captures; the timers keep it alive after this method returns.
        auto passo = std::make_shared<std::function<void()>>();
        *passo = [sc, resto, passo, fecha] {
          if (!sc) return;
          if (resto->isEmpty()) {
            fecha();
            *passo = nullptr;  // ends the cycle the step holds on itself
            return;
          }
          sc->write(resto->left(1));
          sc->flush();
          resto->remove(0, 1);
          // Going through the event loop between bytes lets other connections be served meanwhile.
          // The socket is the timer's context, so a pending step is dropped when the socket is
          // deleted.
          QTimer::singleShot(0, sc, [passo] {
            if (*passo) (*passo)();
          });
        };
        (*passo)();
        return;
      }
      case Modo::Normal:
        // Closing right after the write loses nothing: disconnectFromHost waits until the pending
        // bytes are written.
        c->write(bytes);
        fecha();
        return;
    }
  }

  TServidorNFeSimulado& s_;
  QTcpServer* servidor_ = nullptr;
};

// Starts the thread before the blocking call, because that call needs a running event loop to be
// carried out. The worker has no parent, as Qt refuses to move an object that has one to another
// thread.
TServidorNFeSimulado::TServidorNFeSimulado(quint16 porta) : e_(std::make_unique<Estado>()) {
  thread_ = new QThread();
  thread_->setObjectName(QStringLiteral("ServidorNFeSimulado"));
  trabalhador_ = new Trabalhador(*this);
  trabalhador_->moveToThread(thread_);
  thread_->start();
  quint16 ouvindo = 0;
  // Blocks until the worker has tried to listen, so the local captured by reference is still alive
  // and porta_ is settled when the constructor returns.
  QMetaObject::invokeMethod(
      trabalhador_, [&] { ouvindo = trabalhador_->Inicia(porta); }, Qt::BlockingQueuedConnection);
  porta_ = ouvindo;
}

// The worker is deleted on its own thread, where its sockets and timers belong, and this must
// precede quit(): without an event loop the blocking call would never return. Waiting for the
// thread ensures that nothing uses Estado when the members are destroyed afterwards. Calling this
// from the server's own thread would deadlock.
TServidorNFeSimulado::~TServidorNFeSimulado() {
  QMetaObject::invokeMethod(
      trabalhador_, [this] { delete trabalhador_; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete thread_;
}

void TServidorNFeSimulado::DefineResposta(const QString& servico, const QString& resposta) {
  QMutexLocker l(&e_->mutex);
  // A null string withdraws the standing reply, and the computed one applies again; a non-null
  // text replaces it until changed.
  if (resposta.isNull())
    e_->respostas.remove(servico);
  else
    e_->respostas.insert(servico, resposta);
}

void TServidorNFeSimulado::RespostaUnica(const QString& servico, const QString& resposta) {
  QMutexLocker l(&e_->mutex);
  // Several calls for one service queue up and are given out in the order they were added.
  e_->unicas[servico].append(resposta);
}

void TServidorNFeSimulado::DefineStatusChave(const QString& chave, int cStat) {
  QMutexLocker l(&e_->mutex);
  e_->statusChave.insert(chave, cStat);
}

void TServidorNFeSimulado::DefineStatusNumero(qint64 numNota, int cStat) {
  QMutexLocker trava(&e_->mutex);
  e_->statusNumero.insert(numNota, cStat);
}

// pausaMs is the delay before the reply in Lenta and the gap between pieces in EmPedacos; pedacos
// matters only for EmPedacos. Connections already open use the new values if their reply has not
// started.
void TServidorNFeSimulado::DefineModo(Modo modo, int pausaMs, int pedacos) {
  QMutexLocker l(&e_->mutex);
  e_->modo = modo;
  e_->pausaMs = pausaMs;
  e_->pedacos = pedacos;
}

QList<TServidorNFeSimulado::Pedido> TServidorNFeSimulado::Pedidos() const {
  QMutexLocker l(&e_->mutex);
  // Returns a copy, so the caller can go through it while the worker goes on appending.
  return e_->pedidos;
}

// Empties only the log; scripted replies, statuses, batches and counters stay.
void TServidorNFeSimulado::LimpaPedidos() {
  QMutexLocker l(&e_->mutex);
  e_->pedidos.clear();
}

// Splits "nfeRetRecepcao:uf=35;nRec=7@<a/>" into the service "nfeRetRecepcao", the keys uf=35 and
// nRec=7, and the XML "<a/>". Only the first at sign divides, so later ones remain in the XML.
// Without an at sign there is no XML, and without a colon the whole header is the service name.
TServidorNFeSimulado::Pedido TServidorNFeSimulado::LePedido(const QByteArray& bruto) {
  Pedido p;
  p.texto = QString::fromUtf8(bruto);
  const qsizetype arroba = p.texto.indexOf(QLatin1Char('@'));
  const QString cabecalho = arroba < 0 ? p.texto : p.texto.left(arroba);
  p.xml = arroba < 0 ? QString() : p.texto.mid(arroba + 1);
  const qsizetype doisPontos = cabecalho.indexOf(QLatin1Char(':'));
  p.servico = doisPontos < 0 ? cabecalho : cabecalho.left(doisPontos);
  if (doisPontos >= 0) {
    for (const QString& par : cabecalho.mid(doisPontos + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const qsizetype igual = par.indexOf(QLatin1Char('='));
      // A pair needs a name before the equals sign, otherwise it is skipped; further equals signs
      // belong to the value.
      if (igual > 0) p.chaves.insert(par.left(igual), par.mid(igual + 1));
    }
  }
  return p;
}

// Chooses in a fixed order: a queued one-time reply, then the standing reply, then one computed
// for the service. The lock is held throughout, because computing a reply also advances the
// counters and stores batches. A scripted reply skips that work: a batch answered from a script
// gets no receipt here.
QString TServidorNFeSimulado::RespostaRoteirizada(const Pedido& p) {
  using namespace servidorNFeSimulado;
  QMutexLocker l(&e_->mutex);
  auto unica = e_->unicas.find(p.servico);
  if (unica != e_->unicas.end() && !unica->isEmpty()) return unica->takeFirst();
  if (e_->respostas.contains(p.servico)) return e_->respostas.value(p.servico);
  const QString tpAmb = p.chaves.value(QStringLiteral("tipoAmbiente"));
  const QString uf = p.chaves.value(QStringLiteral("uf"));
  const QString verAplic = QStringLiteral("SIMULADOR-1.0");
  const QString agora = Agora();
  // "1" followed by the counter padded to 14 digits, so the first is 100000000000001. Each call
  // uses up a number and relies on the lock taken above.
  auto protocolo = [this] { return QStringLiteral("1%1").arg(++e_->ultimoProtocolo, 14, 10, QLatin1Char('0')); };
  auto comPrefixo = [](const QString& prefixo, const QStringList& pares) {
    QStringList r;
    for (const QString& par : pares) r << prefixo + par;
    return r;
  };
  const QString s = p.servico;
  if (s == QLatin1String("nfeStatusServicoNF"))
    return Linhas(comPrefixo(QStringLiteral("retConsStatServ."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=107"), QStringLiteral("xMotivo=Servico em Operacao"),
                              QStringLiteral("cUF=") + uf, QStringLiteral("dhRecbto=") + agora,
                              QStringLiteral("tMed=1")}));
  if (s == QLatin1String("nfeRecepcaoLote")) {
    // Fifteen digits with leading zeros; the client must send this text back unchanged, as it is
    // the lookup key in lotes.
    const QString nRec = QStringLiteral("%1").arg(++e_->ultimoRecibo, 15, 10, QLatin1Char('0'));
    QStringList chaves;
    // Only Ids with exactly 44 digits after "NFe" are collected; other notes will not show up in
    // the receipt query.
    static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
    for (auto it = id.globalMatch(p.xml); it.hasNext();) chaves << it.next().captured(1);
    e_->lotes.insert(nRec, chaves);
    return Linhas(comPrefixo(QStringLiteral("retEnviNFe."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=103"), QStringLiteral("xMotivo=Lote recebido com sucesso"),
                              QStringLiteral("cUF=") + uf, QStringLiteral("dhRecbto=") + agora,
                              QStringLiteral("infRec.nRec=") + nRec, QStringLiteral("infRec.tMed=1"),
                              QStringLiteral("infRec.dhRecbto=") + agora}));
  }
  if (s == QLatin1String("nfeRetRecepcao")) {
    const QString nRec = p.chaves.value(QStringLiteral("nRec"));
    QStringList r{QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                  QStringLiteral("nRec=") + nRec, QStringLiteral("cStat=104"),
                  QStringLiteral("xMotivo=Lote processado"), QStringLiteral("cUF=") + uf};
    // An unknown receipt gives an empty list, so the reply still says 104 but names no note.
    for (const QString& chave : e_->lotes.value(nRec)) {
      // The key's own status wins, then that of the note number, then 100. The number is the nine
      // digits from offset 25 of the access key: "000000123" there becomes 123, so
      // DefineStatusNumero(123, 110) makes that note denied.
      const int cStat = e_->statusChave.value(
          chave, e_->statusNumero.value(chave.mid(25, 9).toLongLong(), 100));
      const QString motivo = cStat == 100   ? QStringLiteral("Autorizado o uso da NF-e")
                             : cStat == 110 ? QStringLiteral("Uso Denegado")
                                            : QStringLiteral("Rejeicao");
      r << chave + QStringLiteral(".cStat=") + QString::number(cStat) << chave + QStringLiteral(".xMotivo=") + motivo
        << chave + QStringLiteral(".dhRecbto=") + agora << chave + QStringLiteral(".tpAmb=") + tpAmb
        << chave + QStringLiteral(".verAplic=") + verAplic << chave + QStringLiteral(".chNFe=") + chave;
      // Authorised and denied notes both receive a protocol; other statuses count as rejections
      // and get none. Numbers are drawn per query, so asking again for the same receipt gives new
      // ones.
      if (cStat == 100 || cStat == 110) {
        const QString nProt = protocolo();
        r << chave + QStringLiteral(".nProt=") + nProt;
        // The protocol element, its line breaks written as the server does.
        r << chave + QStringLiteral(".xmlprot=<protNFe versao=\"2.00\"><infProt><tpAmb>") + tpAmb +
                 QStringLiteral("</tpAmb><verAplic>") + verAplic + QStringLiteral("</verAplic><chNFe>") + chave +
                 QStringLiteral("</chNFe><dhRecbto>") + agora + QStringLiteral("</dhRecbto><nProt>") + nProt +
                 QStringLiteral("</nProt><cStat>") + QString::number(cStat) + QStringLiteral("</cStat><xMotivo>") +
                 motivo + QStringLiteral("</xMotivo></infProt>_&CR&__&LF&_</protNFe>");
      }
    }
    return Linhas(r);
  }
  if (s == QLatin1String("nfeCancelamentoNF")) {
    static const QRegularExpression ch(QStringLiteral("<chNFe>(\\d+)</chNFe>"));
    // The key comes from the XML rather than the header; if it is not found there, the reply
    // carries an empty one. The cancellation is not stored, so nfeConsultaNF goes on answering 100
    // for this note.
    const QString chave = ch.match(p.xml).captured(1);
    const QString nProt = protocolo();
    // The document at the end is added without the prefix, and its line break is written as
    // markers so that it stays on one line of the reply.
    return Linhas(comPrefixo(QStringLiteral("retCancNFe.infCanc."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=101"), QStringLiteral("xMotivo=Cancelamento de NF-e homologado"),
                              QStringLiteral("cUF=") + uf, QStringLiteral("chNFe=") + chave,
                              QStringLiteral("dhRecbto=") + agora, QStringLiteral("nProt=") + nProt})
                  << QStringLiteral("xmlretcanc=<retCancNFe versao=\"2.00\"><infCanc><cStat>101</cStat><chNFe>") +
                         chave + QStringLiteral("</chNFe><nProt>") + nProt +
                         QStringLiteral("</nProt></infCanc>_&CR&__&LF&_</retCancNFe>"));
  }
  if (s == QLatin1String("nfeInutilizacaoNF"))
    return Linhas(comPrefixo(QStringLiteral("retInutNFe.infInut."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=102"), QStringLiteral("xMotivo=Inutilizacao de numero homologado"),
                              QStringLiteral("cUF=") + uf, QStringLiteral("dhRecbto=") + agora,
                              QStringLiteral("nProt=") + protocolo()}));
  if (s == QLatin1String("nfeConsultaNF")) {
    // The note approved, its protocol under protNFe (layout 2.00).
    static const QRegularExpression ch(QStringLiteral("<chNFe>(\\d+)</chNFe>"));
    // The statuses set by DefineStatusChave and DefineStatusNumero are not consulted here; they
    // affect only nfeRetRecepcao.
    const QString chave = ch.match(p.xml).captured(1);
    return Linhas(QStringList{QStringLiteral("retConsSitNFe.versao=2.01")}
                  << comPrefixo(QStringLiteral("retConsSitNFe."),
                                {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                                 QStringLiteral("cStat=100"), QStringLiteral("xMotivo=Autorizado o uso da NF-e"),
                                 QStringLiteral("cUF=") + uf})
                  << comPrefixo(QStringLiteral("retConsSitNFe.protNFe.infProt."),
                                {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                                 QStringLiteral("chNFe=") + chave, QStringLiteral("dhRecbto=") + agora,
                                 QStringLiteral("nProt=") + protocolo(), QStringLiteral("digVal=c2ltdWxhZG8="),
                                 QStringLiteral("cStat=100"), QStringLiteral("xMotivo=Autorizado o uso da NF-e")}));
  }
  if (s == QLatin1String("recepcaoEvento")) {
    // The event registered, its protocol also as the retEvento document.
    static const QRegularExpression ch(QStringLiteral("<chNFe>(\\d+)</chNFe>"));
    static const QRegularExpression seq(QStringLiteral("<nSeqEvento>(\\d+)</nSeqEvento>"));
    static const QRegularExpression tipo(QStringLiteral("<tpEvento>(\\d+)</tpEvento>"));
    const QString chave = ch.match(p.xml).captured(1);
    const QString nSeq = seq.match(p.xml).captured(1);
    const QString tpEvento = tipo.match(p.xml).captured(1);
    // Drawn once and used twice, so the retEvento document and the separate items carry the same
    // protocol.
    const QString nProt = protocolo();
    const QString ret = QStringLiteral("<retEvento versao=\"1.00\"><infEvento><tpAmb>") + tpAmb +
                        QStringLiteral("</tpAmb><cStat>135</cStat><chNFe>") + chave + QStringLiteral("</chNFe><tpEvento>") +
                        tpEvento + QStringLiteral("</tpEvento><nSeqEvento>") + nSeq +
                        QStringLiteral("</nSeqEvento><dhRegEvento>") + agora + QStringLiteral("</dhRegEvento><nProt>") +
                        nProt + QStringLiteral("</nProt></infEvento></retEvento>");
    // Two levels of status: 128 for the batch as a whole and 135 for the event in it. The cOrgao
    // item is taken from the first two digits of the access key, so it is empty when the XML has
    // no key.
    return Linhas(comPrefixo(QStringLiteral("retEnvEvento."),
                             {QStringLiteral("idLote=") + p.chaves.value(QStringLiteral("idLote")),
                              QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cOrgao=") + chave.left(2), QStringLiteral("cStat=128"),
                              QStringLiteral("xMotivo=Lote de Evento Processado"),
                              QStringLiteral("retEvento.infEvento.tpAmb=") + tpAmb,
                              QStringLiteral("retEvento.infEvento.cStat=135"),
                              QStringLiteral("retEvento.infEvento.xMotivo=Evento registrado e vinculado a NF-e"),
                              QStringLiteral("retEvento.infEvento.chNFe=") + chave,
                              QStringLiteral("retEvento.infEvento.tpEvento=") + tpEvento,
                              QStringLiteral("retEvento.infEvento.nSeqEvento=") + nSeq,
                              QStringLiteral("retEvento.infEvento.dhRegEvento=") + agora,
                              QStringLiteral("retEvento.infEvento.nProt=") + nProt})
                  << QStringLiteral("xmlretevento=") + ret);
  }
  // The registration number comes from the same counter as the protocols, so the two never
  // coincide within one server.
  if (s == QLatin1String("sceRecepcaoDPEC"))
    return Linhas(comPrefixo(QStringLiteral("retDPEC.infDPECReg."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=124"), QStringLiteral("xMotivo=DPEC recebido"),
                              QStringLiteral("nRegDPEC=") + protocolo(), QStringLiteral("dhRegDPEC=") + agora}));
  if (s == QLatin1String("sceConsultaDPEC"))
    return Linhas(comPrefixo(QStringLiteral("retConsDPEC."),
                             {QStringLiteral("tpAmb=") + tpAmb, QStringLiteral("verAplic=") + verAplic,
                              QStringLiteral("cStat=125"), QStringLiteral("xMotivo=DPEC localizado")}));
  if (s == QLatin1String("assinarXml")) {
    static const QRegularExpression id(QStringLiteral("<infNFe[^>]*Id=\"([^\"]+)\""));
    // The Id of infNFe names the reply line: Id="NFe35" gives "NFe35.xmlassinado=" followed by the
    // signed NFe element. If the element is missing, nothing follows the equals sign.
    const QString nome = id.match(p.xml).captured(1);
    return nome + QStringLiteral(".xmlassinado=") + AssinaElemento(p.xml, QStringLiteral("NFe"));
  }
  if (s == QLatin1String("assinarXmlCancelamento"))
    return QStringLiteral("xmlassinado=") + AssinaElemento(p.xml, QStringLiteral("cancNFe"));
  if (s == QLatin1String("assinarCartaCorrecao"))
    return QStringLiteral("xmlassinado=") + AssinaElemento(p.xml, QStringLiteral("evento"));
  // validarNota, validarDPEC and anything unknown: nothing to say.
  return QString();
}

// Starts the server only when the environment variable is exactly "S", and returns null otherwise.
// Later calls return the same object, since the static is set once. If the port is taken, a
// warning is logged and the object is returned all the same, so a non-null result does not prove
// that it is listening.
TServidorNFeSimulado* IniciaServidorNFeSimuladoDoAmbiente() {
  if (qEnvironmentVariable("DV_NFE_SERVIDOR_SIMULADO") != QLatin1String("S")) return nullptr;
  // Lives as long as the process (its thread ends with it).
  static TServidorNFeSimulado* servidor = new TServidorNFeSimulado(2020);
  if (!servidor->Ouvindo()) qWarning("Servidor de NF-e simulado: a porta 2020 de 127.0.0.1 está em uso.");
  return servidor;
}

}  // namespace devices

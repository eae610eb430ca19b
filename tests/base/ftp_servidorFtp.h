/*
 * Serves one control connection at a time on its own thread: Roda accepts it and Atende answers
 * its commands until QUIT, a disconnect or a stop. A transfer takes two steps: EPSV, PASV, EPRT or
 * PORT prepares the data connection and the next STOR uses it up. The test's thread sees the
 * results through copies of the command list and of the stored files, taken under one mutex. The
 * server lives from construction to destruction, with no separate start or stop call.
 */
#pragma once
// A small FTP server for the tests, on 127.0.0.1 and a free port, in its own
// thread with blocking socket calls. Data connections either way: passive
// (EPSV, PASV: the client connects to the server) or active (EPRT, PORT: the
// server connects to the address the client gives).
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

class ServidorFtpTeste {
 public:
  // Blocks on the future until Roda is listening, so Porta() is valid once construction ends. The
  // thread starts in the body because m_, arquivos_ and comandos_ are declared after thread_ and
  // must exist before it runs.
  ServidorFtpTeste(QByteArray senha = "certa", bool recusaGravacao = false)
      : senha_(std::move(senha)), recusa_(recusaGravacao) {
    std::promise<quint16> porta;
    auto f = porta.get_future();
    thread_ = std::thread([this, &porta] { Roda(porta); });
    porta_ = f.get();
  }
  // The join keeps the members alive until the thread has left them. Idle loops notice parar_
  // within about 50 ms; a pending data connection can hold it for up to 5 s.
  ~ServidorFtpTeste() {
    parar_ = true;
    thread_.join();
  }
  quint16 Porta() const { return porta_; }
  QMap<QByteArray, QByteArray> Arquivos() const {
    std::lock_guard<std::mutex> g(m_);
    return arquivos_;
  }
  QList<QByteArray> Comandos() const {
    std::lock_guard<std::mutex> g(m_);
    return comandos_;
  }
  int Conexoes() const { return conexoes_; }

 private:
  void Roda(std::promise<quint16>& porta) {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    porta.set_value(servidor.serverPort());
    while (!parar_) {
      if (!servidor.waitForNewConnection(50)) continue;
      ++conexoes_;
      // The pending socket is a child of servidor; the unique_ptr deletes it at the end of each
      // pass, before its parent goes.
      std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
      Atende(*s);
    }
  }
  // Tests for a complete line before the connection state, so commands already buffered are still
  // answered after the client closes. False ends the session.
  bool Linha(QTcpSocket& s, QByteArray& l) {
    while (!s.canReadLine()) {
      if (parar_ || s.state() != QAbstractSocket::ConnectedState) return false;
      s.waitForReadyRead(50);
    }
    l = s.readLine();
    while (l.endsWith('\n') || l.endsWith('\r')) l.chop(1);
    return true;
  }
  static void Diz(QTcpSocket& s, const QByteArray& r) {
    s.write(r + "\r\n");
    s.waitForBytesWritten(5000);
  }
  void Atende(QTcpSocket& s) {
    Diz(s, "220 FTP de teste");
    std::unique_ptr<QTcpServer> dados;
    QHostAddress ativoHost;
    quint16 ativoPorta = 0;
    QByteArray l;
    while (Linha(s, l)) {
      {
        // Recorded before the answer goes out, so a client that has its reply can count on the
        // command being listed, refused ones included.
        std::lock_guard<std::mutex> g(m_);
        comandos_ << (l.startsWith("PASS") ? QByteArray("PASS ****") : l);
      }
      const QByteArray cmd = l.split(' ').first().toUpper();
      const QByteArray arg = l.mid(cmd.size() + 1);
      if (cmd == "USER") {
        Diz(s, "331 Password required");
      } else if (cmd == "PASS") {
        Diz(s, arg == senha_ ? "230 Logged in" : "530 Login incorrect.");
      } else if (cmd == "PWD") {
        Diz(s, "257 \"/\" is the current directory");
      } else if (cmd == "CWD") {
        Diz(s, "250 OK");
      } else if (cmd == "TYPE") {
        Diz(s, "200 Type set");
      } else if (cmd == "EPSV" || cmd == "PASV") {
        dados = std::make_unique<QTcpServer>();
        dados->listen(QHostAddress::LocalHost, 0);
        const quint16 p = dados->serverPort();
        // PASV splits the port into two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 =
        // 50000.
        if (cmd == "EPSV")
          Diz(s, "229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)");
        else
          Diz(s, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p >> 8) + "," +
                     QByteArray::number(p & 255) + ")");
      } else if (cmd == "EPRT" || cmd == "PORT") {
        // EPRT |1|127.0.0.1|port| or PORT h1,h2,h3,h4,p1,p2.
        dados.reset();
        if (cmd == "EPRT") {
          const QList<QByteArray> p = arg.split(arg.isEmpty() ? '|' : arg.at(0));
          ativoHost = QHostAddress(QString::fromLatin1(p.value(2)));
          ativoPorta = static_cast<quint16>(p.value(3).toUInt());
        } else {
          const QList<QByteArray> p = arg.split(',');
          ativoHost = QHostAddress(QString::fromLatin1(p.mid(0, 4).join('.')));
          ativoPorta = static_cast<quint16>(p.value(4).toUInt() * 256 + p.value(5).toUInt());
        }
        Diz(s, ativoPorta ? "200 Command okay." : "501 Syntax error.");
      } else if (cmd == "STOR") {
        std::unique_ptr<QTcpSocket> d;
        if (!recusa_ && dados) {
          Diz(s, "150 Ok to send data.");
          if (dados->waitForNewConnection(5000)) d.reset(dados->nextPendingConnection());
        } else if (!recusa_ && ativoPorta) {
          Diz(s, "150 Opening data connection.");
          d = std::make_unique<QTcpSocket>();
          d->connectToHost(ativoHost, ativoPorta);
          if (!d->waitForConnected(5000)) d.reset();
        }
        if (!d) {
          Diz(s, recusa_ ? "553 Could not create file." : "425 Can't open data connection.");
          dados.reset();
          ativoPorta = 0;
          continue;
        }
        QByteArray conteudo;
        {
          // STOR announces no length; the client closing the data connection marks the end.
          // Buffered bytes are drained first, and an immediate close stores an empty file.
          while (true) {
            conteudo += d->readAll();
            if (d->state() != QAbstractSocket::ConnectedState && d->bytesAvailable() == 0) break;
            d->waitForReadyRead(50);
          }
        }
        d.reset();  // before the server that may own it
        dados.reset();
        ativoPorta = 0;
        {
          // Stored before the 226 goes out, so the file is there once the client reports success.
          std::lock_guard<std::mutex> g(m_);
          arquivos_[arg] = conteudo;
        }
        Diz(s, "226 Transfer complete.");
      } else if (cmd == "QUIT") {
        Diz(s, "221 Goodbye.");
        s.disconnectFromHost();
        return;
      } else {
        Diz(s, "502 Command not implemented.");
      }
    }
  }
  QByteArray senha_;
  bool recusa_;
  quint16 porta_ = 0;
  std::atomic<bool> parar_{false};
  std::atomic<int> conexoes_{0};
  std::thread thread_;
  mutable std::mutex m_;
  QMap<QByteArray, QByteArray> arquivos_;
  QList<QByteArray> comandos_;
};

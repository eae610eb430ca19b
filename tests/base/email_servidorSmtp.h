#pragma once
// A small SMTP server for the tests, on 127.0.0.1 and a free port. It runs in
// its own thread with blocking socket calls, since the client under test
// blocks the test's thread while it talks to it.
#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

class ServidorSmtpTeste {
 public:
  struct Mensagem {
    QByteArray remetente;
    QList<QByteArray> destinatarios;
    QByteArray dados;
  };
  explicit ServidorSmtpTeste(bool ofereceStartTls = false) : startTls_(ofereceStartTls) {
    std::promise<quint16> porta;
    auto f = porta.get_future();
    thread_ = std::thread([this, &porta] { Roda(porta); });
    porta_ = f.get();
  }
  ~ServidorSmtpTeste() {
    parar_ = true;
    thread_.join();
  }
  quint16 Porta() const { return porta_; }
  QList<Mensagem> Mensagens() const {
    std::lock_guard<std::mutex> g(m_);
    return mensagens_;
  }
  QList<QByteArray> Comandos() const {
    std::lock_guard<std::mutex> g(m_);
    return comandos_;
  }

 private:
  void Roda(std::promise<quint16>& porta) {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    porta.set_value(servidor.serverPort());
    while (!parar_) {
      if (!servidor.waitForNewConnection(50)) continue;
      std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
      Atende(*s);
    }
  }
  static bool Linha(QTcpSocket& s, QByteArray& l) {
    while (!s.canReadLine())
      if (!s.waitForReadyRead(5000)) return false;
    l = s.readLine();
    while (l.endsWith('\n') || l.endsWith('\r')) l.chop(1);
    return true;
  }
  static void Diz(QTcpSocket& s, const QByteArray& r) {
    s.write(r + "\r\n");
    s.waitForBytesWritten(5000);
  }
  void Anota(const QByteArray& c) {
    std::lock_guard<std::mutex> g(m_);
    comandos_ << c;
  }
  void Atende(QTcpSocket& s) {
    Diz(s, "220 localhost ESMTP teste");
    Mensagem atual;
    QByteArray l;
    while (Linha(s, l)) {
      Anota(l);
      const QByteArray cmd = l.left(4).toUpper();
      if (cmd == "EHLO") {
        Diz(s, "250-localhost");
        if (startTls_) Diz(s, "250-STARTTLS");
        Diz(s, "250-AUTH PLAIN LOGIN");
        Diz(s, "250 8BITMIME");
      } else if (cmd == "HELO" || cmd == "RSET" || cmd == "NOOP") {
        Diz(s, "250 OK");
      } else if (cmd == "AUTH") {
        if (l.toUpper().startsWith("AUTH LOGIN")) {
          QByteArray x;
          if (!l.mid(11).trimmed().isEmpty()) {
            Diz(s, "334 UGFzc3dvcmQ6");
          } else {
            Diz(s, "334 VXNlcm5hbWU6");
            if (!Linha(s, x)) return;
            Anota(x);
            Diz(s, "334 UGFzc3dvcmQ6");
          }
          if (!Linha(s, x)) return;
          Anota(x);
        } else if (l.trimmed().size() <= 10) {
          QByteArray x;
          Diz(s, "334 ");
          if (!Linha(s, x)) return;
          Anota(x);
        }
        Diz(s, "235 2.7.0 Authentication successful");
      } else if (cmd == "MAIL") {
        atual = Mensagem();
        atual.remetente = l.mid(10);
        Diz(s, "250 OK");
      } else if (cmd == "RCPT") {
        atual.destinatarios << l.mid(8);
        Diz(s, "250 OK");
      } else if (cmd == "DATA") {
        Diz(s, "354 End data with <CR><LF>.<CR><LF>");
        QByteArray x;
        while (Linha(s, x) && x != ".") atual.dados += x + "\r\n";
        {
          std::lock_guard<std::mutex> g(m_);
          mensagens_ << atual;
        }
        Diz(s, "250 OK queued");
      } else if (cmd == "QUIT") {
        Diz(s, "221 Bye");
        s.disconnectFromHost();
        return;
      } else {
        Diz(s, "502 Command not implemented");
      }
    }
  }
  bool startTls_;
  quint16 porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread thread_;
  mutable std::mutex m_;
  QList<Mensagem> mensagens_;
  QList<QByteArray> comandos_;
};

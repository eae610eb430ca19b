#include "platform/devices/BalancaSimulada.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "platform/Exception.h"
#include "platform/devices/BibliotecaFornecedor.h"

namespace dispositivos {

std::shared_ptr<TBibliotecaSimulada> TBalancaDLLSimulada::Biblioteca() {
  auto lib = std::make_shared<TBibliotecaSimulada>(QStringLiteral("PCLINK6.DLL"));
  auto registra = [this](const char* f, const ArgsFornecedor& a) {
    chamadas.append(QStringLiteral("%1(%2)").arg(QLatin1String(f)).arg(a.isEmpty() ? 0 : a[0].inteiro));
  };
  lib->Define(QStringLiteral("W9091Serial"), [this, registra](ArgsFornecedor& a) {
    registra("W9091Serial", a);
    return canal;
  });
  lib->Define(QStringLiteral("Select_Canal"), [this, registra](ArgsFornecedor& a) {
    registra("Select_Canal", a);
    return falhaSelecao ? 0 : 1;
  });
  lib->Define(QStringLiteral("Update_NoMotion"), [this, registra](ArgsFornecedor& a) {
    registra("Update_NoMotion", a);
    return falhaLeitura ? 1 : 0;
  });
  // The text calls answer their text.
  const QList<QPair<const char*, QString TBalancaDLLSimulada::*>> textos = {
      {"Gross_Canal", &TBalancaDLLSimulada::bruto},
      {"Tare_Canal", &TBalancaDLLSimulada::tara},
      {"Net_Canal", &TBalancaDLLSimulada::liquido},
      {"Estado_EmMovimento", &TBalancaDLLSimulada::emMovimento},
      {"Estado_Canal", &TBalancaDLLSimulada::estado}};
  for (const auto& [nome, campo] : textos) {
    lib->DefineTexto(QLatin1String(nome), [this, registra, nome = nome, campo = campo](ArgsFornecedor& a) {
      registra(nome, a);
      return this->*campo;
    });
  }
  for (const char* nome : {"Close_Canal", "Deleta_Canal"}) {
    lib->Define(QLatin1String(nome), [registra, nome](ArgsFornecedor& a) {
      registra(nome, a);
      return 0;
    });
  }
  return lib;
}

TBalancaSerialSimulada::TBalancaSerialSimulada() {
  char nome[128] = {};
  termios modo{};
  cfmakeraw(&modo);
  if (openpty(&mestre_, &escravo_, nome, &modo, nullptr) != 0)
    throw Exception(QStringLiteral("Não foi possível criar o terminal da balança simulada."));
  dispositivo_ = QString::fromLocal8Bit(nome);
}

TBalancaSerialSimulada::~TBalancaSerialSimulada() {
  if (escravo_ >= 0) ::close(escravo_);
  if (mestre_ >= 0) ::close(mestre_);
}

void TBalancaSerialSimulada::Envia(const QByteArray& quadro) {
  qsizetype enviado = 0;
  while (enviado < quadro.size()) {
    const ssize_t n = ::write(mestre_, quadro.constData() + enviado, static_cast<size_t>(quadro.size() - enviado));
    if (n <= 0) throw Exception(QStringLiteral("A balança simulada não conseguiu enviar o quadro."));
    enviado += n;
  }
}

TServidorBalancaSimulado::TServidorBalancaSimulado() : servidor_(std::make_unique<QTcpServer>()) {
  if (!servidor_->listen(QHostAddress::LocalHost, 0))
    throw Exception(QStringLiteral("Não foi possível abrir o servidor da balança simulada."));
  QObject::connect(servidor_.get(), &QTcpServer::newConnection, servidor_.get(), [this] {
    while (QTcpSocket* c = servidor_->nextPendingConnection()) {
      clientes_.append(c);
      QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
        pedidos.append(c->readAll());
        if (respostas_.isEmpty()) return;
        for (const QByteArray& parte : respostas_.takeFirst()) {
          c->write(parte);
          c->flush();
        }
      });
    }
  });
}

TServidorBalancaSimulado::~TServidorBalancaSimulado() { Derruba(); }

quint16 TServidorBalancaSimulado::Porta() const { return servidor_->serverPort(); }

void TServidorBalancaSimulado::Responde(QList<QByteArray> partes) { respostas_.append(std::move(partes)); }

void TServidorBalancaSimulado::Derruba() {
  for (QTcpSocket* c : clientes_) {
    c->abort();
    c->deleteLater();
  }
  clientes_.clear();
}

}  // namespace dispositivos

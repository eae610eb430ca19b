#include "print/saidaBruta.h"

#include <QFile>
#include <QPrinterInfo>
#include <QProcess>

#include "platform/Exception.h"

TSaidaBruta::TSaidaBruta(QString destino) : destino_(std::move(destino)) {}

TSaidaBruta::~TSaidaBruta() { Descarta(); }

QString& TSaidaBruta::ProgramaFila() {
  static QString programa = QStringLiteral("lp");
  return programa;
}

bool TSaidaBruta::EhFila(const QString& destino) {
  if (destino.isEmpty() || destino.contains(QLatin1Char('/')) || destino.contains(QLatin1Char('\\'))) return false;
  return !QPrinterInfo::printerInfo(destino).isNull();
}

void TSaidaBruta::Abre() { AbreModo(false); }

void TSaidaBruta::AbreAcrescentando() { AbreModo(true); }

void TSaidaBruta::AbreModo(bool acrescenta) {
  if (destino_.trimmed().isEmpty()) throw Exception(QStringLiteral("Impressora não informada."));
  fila_ = EhFila(destino_);
  pendente_.clear();
  if (!fila_) {
    arquivo_ = new QFile(destino_);
    if (!arquivo_->open(acrescenta ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString erro = arquivo_->errorString();
      delete arquivo_;
      arquivo_ = nullptr;
      throw Exception(QStringLiteral("Não foi possível abrir %1: %2").arg(destino_, erro));
    }
  }
  aberta_ = true;
}

void TSaidaBruta::Escreve(const QByteArray& bytes) {
  if (!aberta_) throw Exception(QStringLiteral("Impressora não aberta."));
  if (fila_) {
    pendente_ += bytes;
    return;
  }
  if (arquivo_->write(bytes) != bytes.size()) throw Exception(arquivo_->errorString());
}

void TSaidaBruta::Fecha() {
  if (!aberta_) return;
  aberta_ = false;
  if (!fila_) {
    const bool ok = arquivo_->flush();
    const QString erro = arquivo_->errorString();
    arquivo_->close();
    delete arquivo_;
    arquivo_ = nullptr;
    if (!ok) throw Exception(erro);
    return;
  }
  QProcess lp;
  lp.start(ProgramaFila(), {QStringLiteral("-d"), destino_, QStringLiteral("-o"), QStringLiteral("raw")});
  if (!lp.waitForStarted(10000)) throw Exception(QStringLiteral("Não foi possível enviar à impressora %1.").arg(destino_));
  lp.write(pendente_);
  lp.closeWriteChannel();
  pendente_.clear();
  if (!lp.waitForFinished(30000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
    throw Exception(QStringLiteral("Não foi possível enviar à impressora %1.").arg(destino_));
}

void TSaidaBruta::Descarta() {
  aberta_ = false;
  pendente_.clear();
  if (arquivo_) {
    arquivo_->close();
    delete arquivo_;
    arquivo_ = nullptr;
  }
}

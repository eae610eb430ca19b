#include "tests/support/Barreira.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace dvtest {

Barreira::Barreira(QString pasta, int partes) : pasta_(std::move(pasta)), partes_(partes) {
  QDir().mkpath(pasta_);
}

void Barreira::Espera(const QString& parte, int prazoMs) const {
  if (!EsperaAte(parte, QDateTime::currentMSecsSinceEpoch() + prazoMs))
    throw std::runtime_error("Barreira: as outras partes não chegaram no prazo (" + pasta_.toStdString() + ")");
}

bool Barreira::EsperaAte(const QString& parte, qint64 limite) const {
  QDir dir(pasta_);
  {
    QFile f(dir.filePath(parte + QStringLiteral(".chegou")));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("Barreira: não foi possível criar " + f.fileName().toStdString());
  }
  while (dir.entryList(QStringList{QStringLiteral("*.chegou")}, QDir::Files).size() < partes_) {
    const qint64 resta = limite - QDateTime::currentMSecsSinceEpoch();
    if (resta <= 0) return false;
    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(5, resta)));
  }
  return true;
}

void Barreira::EsperaEstacao(const QString& etapa, int prazoMs) {
  const QString t = qEnvironmentVariable(kEstacaoBarreira);
  if (t.isEmpty()) return;
  const Barreira b(t.section(QLatin1Char(':'), 1) + QLatin1Char('/') + etapa, t.section(QLatin1Char(':'), 0, 0).toInt());
  b.Espera(QString::number(QCoreApplication::applicationPid()), prazoMs);
}

QString Barreira::TextoAmbiente(const Barreira& b) { return QString::number(b.partes_) + QLatin1Char(':') + b.pasta_; }

void Barreira::EsperaEstacao(int prazoMs) {
  const QString t = qEnvironmentVariable(kEstacaoBarreira);
  if (t.isEmpty()) return;
  const Barreira b(t.section(QLatin1Char(':'), 1), t.section(QLatin1Char(':'), 0, 0).toInt());
  b.Espera(QString::number(QCoreApplication::applicationPid()), prazoMs);
}

}  // namespace dvtest

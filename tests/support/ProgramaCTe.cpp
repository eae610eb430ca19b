#include "tests/support/ProgramaCTe.h"

#include <QDir>
#include <QFile>

namespace dvtest {

ProgramaCTe::ProgramaCTe(QString pastaEnvio, QString pastaRetorno)
    : envio_(std::move(pastaEnvio)), retorno_(std::move(pastaRetorno)) {}

QStringList ProgramaCTe::Atende() {
  QStringList chaves;
  const QDir envio(envio_);
  for (const QString& nome : envio.entryList({QStringLiteral("ENV_*.txt")}, QDir::Files, QDir::Name)) {
    QFile f(envio.filePath(nome));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString chave;
    for (const QByteArray& linha : f.readAll().split('\n'))
      if (linha.startsWith("A01|1.04|CTe")) chave = QString::fromLatin1(linha.mid(12, 44));
    f.close();
    if (chave.isEmpty()) continue;
    QFile r(QDir(retorno_).filePath(QStringLiteral("retsai_cte") + chave + QStringLiteral(".txt")));
    if (!r.open(QIODevice::WriteOnly)) continue;
    const QString resposta = ChaveResposta.isEmpty() ? chave : ChaveResposta;
    r.write(("RETCTE|1|" + resposta.toLatin1() + "|100|Autorizado o uso do CT-e\r\n").constData());
    f.remove();
    chaves << chave;
  }
  return chaves;
}

}  // namespace dvtest

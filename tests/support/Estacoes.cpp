#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Barreira.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <stdexcept>

namespace dvtest {

QString TextoConexao(const db::ConnectionParams& p) {
  QStringList l;
  l << QStringLiteral("engine=%1").arg(p.engine == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("pg"))
    << QStringLiteral("database=") + p.database << QStringLiteral("host=") + p.host
    << QStringLiteral("port=%1").arg(p.port) << QStringLiteral("user=") + p.user
    << QStringLiteral("password=") + p.password << QStringLiteral("schema=") + p.schema;
  return l.join(QLatin1Char('\n'));
}

db::ConnectionParams ConexaoDoTexto(const QString& texto) {
  db::ConnectionParams p;
  for (const QString& linha : texto.split(QLatin1Char('\n'))) {
    const QString k = linha.section(QLatin1Char('='), 0, 0);
    const QString v = linha.section(QLatin1Char('='), 1);
    if (k == QLatin1String("engine")) p.engine = v == QLatin1String("pg") ? db::Engine::PostgreSQL : db::Engine::SQLite;
    else if (k == QLatin1String("database")) p.database = v;
    else if (k == QLatin1String("host")) p.host = v;
    else if (k == QLatin1String("port")) p.port = v.toInt();
    else if (k == QLatin1String("user")) p.user = v;
    else if (k == QLatin1String("password")) p.password = v;
    else if (k == QLatin1String("schema")) p.schema = v;
  }
  return p;
}

void EsperaMomento(qint64 momento) {
  // The workstations meet at a barrier of their own for each moment; one
  // without the meeting folder only waits for the moment.
  const QString encontro = qEnvironmentVariable(kEstacaoEncontro);
  const int estacoes = encontro.section(QLatin1Char(':'), 0, 0).toInt();
  if (estacoes > 0) {
    const Barreira b(encontro.section(QLatin1Char(':'), 1) + QLatin1Char('/') + QString::number(momento), estacoes);
    b.EsperaAte(QString::number(QCoreApplication::applicationPid()), momento);
    return;
  }
  const qint64 resta = momento - QDateTime::currentMSecsSinceEpoch();
  if (resta > 0) QThread::msleep(static_cast<unsigned long>(resta));
}

namespace {
std::vector<ResultadoEstacao> RodaEstacoesAmbiente(QProcessEnvironment amb, const db::ConnectionParams& banco,
                                                   const QString& usuario, const QString& senha,
                                                   const QString& cenario, const std::vector<QStringList>& argumentos,
                                                   int prazoMs);
}  // namespace

std::vector<ResultadoEstacao> RodaEstacoes(const db::ConnectionParams& banco, const QString& usuario,
                                           const QString& senha, const QString& cenario,
                                           const std::vector<QStringList>& argumentos, int prazoMs) {
  QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
  amb.remove(QString::fromLatin1(kEstacaoBarreira));
  return RodaEstacoesAmbiente(amb, banco, usuario, senha, cenario, argumentos, prazoMs);
}

std::vector<ResultadoEstacao> RodaEstacoesComBarreira(const db::ConnectionParams& banco, const QString& usuario,
                                                      const QString& senha, const QString& cenario,
                                                      const std::vector<QStringList>& argumentos, int prazoMs) {
  QTemporaryDir pasta;
  if (!pasta.isValid()) throw std::runtime_error("Não foi possível criar a pasta da barreira.");
  const Barreira b(pasta.path(), static_cast<int>(argumentos.size()));
  QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
  amb.insert(QString::fromLatin1(kEstacaoBarreira), Barreira::TextoAmbiente(b));
  return RodaEstacoesAmbiente(amb, banco, usuario, senha, cenario, argumentos, prazoMs);
}

namespace {
std::vector<ResultadoEstacao> RodaEstacoesAmbiente(QProcessEnvironment amb, const db::ConnectionParams& banco,
                                                   const QString& usuario, const QString& senha,
                                                   const QString& cenario, const std::vector<QStringList>& argumentos,
                                                   int prazoMs) {
  amb.insert(QString::fromLatin1(kEstacaoBanco), TextoConexao(banco));
  amb.insert(QString::fromLatin1(kEstacaoSenha), senha);
  amb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QTemporaryDir encontro;
  if (encontro.isValid())
    amb.insert(QString::fromLatin1(kEstacaoEncontro),
               QString::number(argumentos.size()) + QLatin1Char(':') + encontro.path());
  // The workstation program is a target of its own, which the test programs
  // do not wait for: a partial build may lack it.
  if (!QFileInfo(dvtest::ProgramaEstacao()).isExecutable())
    throw std::runtime_error("O programa das estações não foi construído (cmake --build <pasta> --target dv_estacao): " +
                             dvtest::ProgramaEstacao().toStdString());
  const qint64 limite = QDateTime::currentMSecsSinceEpoch() + prazoMs;
  std::vector<std::unique_ptr<QProcess>> processos;
  for (const QStringList& args : argumentos) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(amb);
    p->setProgram(dvtest::ProgramaEstacao());
    p->setArguments(QStringList{QStringLiteral("--usuario"), usuario, QStringLiteral("--cenario"), cenario,
                                QStringLiteral("--")} +
                    args);
    p->start();
    processos.push_back(std::move(p));
  }
  // Every workstation starts its scenario at the same moment: once all of
  // them have logged in (or ended before that), each gets the word to start.
  // What a workstation wrote before (or instead of) the ready line stays in
  // its answer.
  std::vector<QByteArray> antes(processos.size());
  for (size_t i = 0; i < processos.size(); ++i) {
    QProcess* p = processos[i].get();
    while (!p->canReadLine() && p->state() != QProcess::NotRunning) {
      const int resta = static_cast<int>(limite - QDateTime::currentMSecsSinceEpoch());
      if (resta <= 0) break;
      p->waitForReadyRead(resta);
    }
    if (p->canReadLine()) {
      const QByteArray linha = p->readLine();
      if (linha.trimmed() != kEstacaoPronta) antes[i] = linha;
    }
  }
  // QProcess sends what is written from its event loop: each word is
  // pushed into its pipe here, or a workstation would start only while the
  // test waits for that one to end.
  for (auto& p : processos)
    if (p->state() == QProcess::Running) {
      p->write("1\n");
      p->waitForBytesWritten(1000);
    }
  for (auto& p : processos) p->closeWriteChannel();
  std::vector<ResultadoEstacao> r;
  for (size_t i = 0; i < processos.size(); ++i) {
    QProcess* p = processos[i].get();
    ResultadoEstacao e;
    const int resta = static_cast<int>(qMax<qint64>(1, limite - QDateTime::currentMSecsSinceEpoch()));
    // One that ended before its start word (no login, say) has already
    // been reaped, and waitForFinished() says false for it.
    if (p->state() != QProcess::NotRunning && !p->waitForFinished(resta)) {
      p->kill();
      p->waitForFinished(5000);
      e.erro = QStringLiteral("A estação não terminou no prazo.");
    } else if (p->exitStatus() == QProcess::NormalExit) {
      e.codigo = p->exitCode();
    }
    e.saida = QString::fromUtf8(antes[i] + p->readAllStandardOutput()).trimmed();
    const QString erro = QString::fromUtf8(p->readAllStandardError()).trimmed();
    if (!erro.isEmpty()) e.erro += (e.erro.isEmpty() ? QString() : QStringLiteral(" ")) + erro;
    r.push_back(e);
  }
  return r;
}
}  // namespace

}  // namespace dvtest

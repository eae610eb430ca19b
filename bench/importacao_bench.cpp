// Rows per second of a delimited import into SQLite: the import dialog (one
// prepared insert per line, one transaction, the log and the rename), and
// the sqlite3 shell's .import of the same file into the same table.
//
//   ./dv_bench_importacao            (needs the sqlite3 command for the peer)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>

#include "app/dmLodvar.h"
#include "app/frmImpArqDelim.h"
#include "base/DmTSI.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kLinhas = 100000;

const char* const kTabela =
    "CREATE TABLE BENCHIMP (CODIGO INTEGER NOT NULL, NOME VARCHAR(40), VALOR DECIMAL(15,2), DATA DATE, "
    "CODPROD INTEGER, PRIMARY KEY (CODIGO))";

// Integer key, text, decimal, date, code.
QStringList Linhas() {
  QStringList l;
  l.reserve(kLinhas);
  for (int i = 1; i <= kLinhas; ++i)
    l << QStringLiteral("%1;CLIENTE NUMERO %1;%2,%3;%4/%5/2024;%6")
             .arg(i)
             .arg(i % 9973)
             .arg(i % 100, 2, 10, QLatin1Char('0'))
             .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
             .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
             .arg(i % 500);
  return l;
}

const QStringList& Dados() {
  static const QStringList linhas = Linhas();
  return linhas;
}

void Mapeia(TfrmImpArqDelim& d, const QString& coluna, int posicao) {
  d.rxmDados->Locate(QStringLiteral("COLUNA"), {coluna});
  d.rxmDados->Edit();
  d.rxmDados->FieldByName(QStringLiteral("POSICAO")).SetAsInteger(posicao);
  d.rxmDados->Post();
}

void BM_ImportacaoDelimitada(benchmark::State& state) {
  ui::ScopedScript script;  // the closing message goes nowhere
  for (auto _ : state) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("clientes.csv"));
    os::WriteTextLines(arquivo, Dados());
    ArqLog = pasta.filePath(QStringLiteral("LodvarVelu.log"));
    ArqPreConfig = pasta.filePath(QStringLiteral("PreConfig.ini"));
    ArqDePara = pasta.filePath(QStringLiteral("DePara.ini"));
    TDmTSI dm;
    db::ConnectionParams p;
    p.engine = db::Engine::SQLite;
    p.database = pasta.filePath(QStringLiteral("bench.db"));
    dm.Conecta(p);
    dm.dba.ExecSQL(QString::fromLatin1(kTabela));
    dm.dba.Catalog().Invalidate();
    TdmLodvar lodvar;
    TfrmImpArqDelim d;
    d.ArquivoOrigem = arquivo;
    d.TabelaDestino = QStringLiteral("BENCHIMP");
    d.Delimitador = QStringLiteral(";");
    d.FormShow();
    Mapeia(d, QStringLiteral("CODIGO"), 1);
    Mapeia(d, QStringLiteral("NOME"), 2);
    Mapeia(d, QStringLiteral("VALOR"), 3);
    Mapeia(d, QStringLiteral("DATA"), 4);
    Mapeia(d, QStringLiteral("CODPROD"), 5);
    d.spiLinhasCommit->setValue(static_cast<int>(state.range(0)));

    const auto inicio = std::chrono::steady_clock::now();
    d.btnOKClick();
    const auto fim = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(fim - inicio).count());

    const qint64 linhas = dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM BENCHIMP")).toLongLong();
    if (linhas != kLinhas) state.SkipWithError("the import did not insert every line");
  }
  state.counters["linhas/s"] = benchmark::Counter(static_cast<double>(kLinhas) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_Sqlite3Import(benchmark::State& state) {
  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) {
    state.SkipWithError("sqlite3 not found");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("clientes.csv"));
    os::WriteTextLines(arquivo, Dados());
    const QString banco = pasta.filePath(QStringLiteral("bench.db"));
    QProcess cria;
    cria.start(sqlite3, {banco, QString::fromLatin1(kTabela)});
    cria.waitForFinished(-1);

    QProcess importa;
    const auto inicio = std::chrono::steady_clock::now();
    importa.start(sqlite3, {banco, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                            QStringLiteral(".import %1 BENCHIMP").arg(arquivo)});
    importa.waitForFinished(-1);
    const auto fim = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(fim - inicio).count());

    QProcess conta;
    conta.start(sqlite3, {banco, QStringLiteral("SELECT COUNT(*) FROM BENCHIMP")});
    conta.waitForFinished(-1);
    if (conta.readAllStandardOutput().trimmed().toInt() != kLinhas) state.SkipWithError(".import did not insert every line");
  }
  state.counters["linhas/s"] = benchmark::Counter(static_cast<double>(kLinhas) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// Commit interval 0 (one commit at the end) and 10,000.
BENCHMARK(BM_ImportacaoDelimitada)->Arg(0)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Import)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::ResetRegional();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Rows per second of the imports beside a peer measured in the same run:
//  - 100,000 delimited lines into SQLite through the import, and the same
//    file through the sqlite3 shell's .import;
//  - the same lines into PostgreSQL through the import, and the same file
//    through COPY (psql's \copy) into a table of plain texts; skipped with a
//    message when DV_TEST_PG names no server ("host=... port=... user=...
//    dbname=...", as tools/pgtest prints it);
//  - 100,000 lines of three columns (an integer key, a DECIMAL(15,2) and a
//    DATE) into a table of just those, on both engines beside the same
//    peers: the per-row costs of the key, the amount and the date weigh more
//    when there is little else to write;
//  - a workbook of 65,535 rows x 5 columns through the workbook import, and
//    the same rows saved as a delimited file through the text import;
//  - a 30,000-row workbook whose key comes from the counter ("PK") into a
//    table that already holds 2,000,000 rows;
//  - the peak memory of a 10,000 and a 1,000,000-line import and of the
//    workbook import, each in a process of its own.
//
//   ./dv_bench_importacao
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>

#include "app/dmLodvar.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpPlanilha.h"
#include "base/DmTSI.h"
#include "base/xlsescrita.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kLinhas = 100000;
constexpr int kLinhasPlanilha = 65535;

const char* const kTabela =
    "CREATE TABLE BENCHIMP (CODIGO INTEGER NOT NULL, NOME VARCHAR(40), VALOR DECIMAL(15,2), DATA DATE, "
    "CODPROD INTEGER, PESO DECIMAL(15,3), PRIMARY KEY (CODIGO))";
const char* const kTabelaTexto =
    "CREATE TABLE BENCHTXT (CODIGO TEXT, NOME TEXT, VALOR TEXT, DATA TEXT, CODPROD TEXT, PESO TEXT)";
// The narrow table: an integer key, an amount and a date.
const char* const kTabelaChave =
    "CREATE TABLE BENCHCHV (CODIGO INTEGER NOT NULL, VALOR DECIMAL(15,2), DATA DATE, PRIMARY KEY (CODIGO))";
const char* const kTabelaChaveTexto = "CREATE TABLE BENCHCHVTXT (CODIGO TEXT, VALOR TEXT, DATA TEXT)";

// Rows per second measured, by name, for the ratios printed at the end.
std::map<std::string, double>& Taxas() {
  static std::map<std::string, double> t;
  return t;
}

QString Linha(int i) {
  // Two decimal columns: VALOR with two places, PESO with three (typed with
  // four, so that the column rounds it).
  return QStringLiteral("%1;CLIENTE NUMERO %1;%2,%3;%4/%5/2024;%6;%7,%8")
      .arg(i)
      .arg(i % 9973)
      .arg(i % 100, 2, 10, QLatin1Char('0'))
      .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
      .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
      .arg(i % 500)
      .arg(i % 977)
      .arg(i % 10000, 4, 10, QLatin1Char('0'));
}

// A line of the narrow table: the key, an amount with two places, a date.
QString LinhaChave(int i) {
  return QStringLiteral("%1;%2,%3;%4/%5/2024")
      .arg(i)
      .arg(i % 9973)
      .arg(i % 100, 2, 10, QLatin1Char('0'))
      .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
      .arg(1 + i % 12, 2, 10, QLatin1Char('0'));
}

void EscreveLinhas(const QString& arquivo, int n, QString (*linha)(int) = Linha) {
  QFile f(arquivo);
  if (!f.open(QIODevice::WriteOnly)) return;
  QByteArray bloco;
  for (int i = 1; i <= n; ++i) {
    bloco += os::ToCp1252(linha(i));
    bloco += "\r\n";
    if (bloco.size() > (1 << 20)) {
      f.write(bloco);
      bloco.clear();
    }
  }
  f.write(bloco);
}

void EscrevePlanilha(const QString& arquivo, int n) {
  xlsescrita::TPlanilhaSimples p(QStringLiteral("Dados"));
  const char* cab[] = {"CODIGO", "NOME", "VALOR", "DATA", "CODPROD", "PESO"};
  for (int c = 0; c < 6; ++c) p.Texto(0, c, QString::fromLatin1(cab[c]));
  for (int i = 1; i <= n; ++i) {
    p.Numero(i, 0, i, xlsescrita::Formato::Inteiro);
    p.Texto(i, 1, QStringLiteral("CLIENTE NUMERO %1").arg(i));
    p.Numero(i, 2, (i % 9973) + (i % 100) / 100.0, xlsescrita::Formato::Decimal2);
    p.Data(i, 3, os::EncodeDate(2024, 1 + i % 12, 1 + i % 28), false);
    p.Numero(i, 4, i % 500, xlsescrita::Formato::Inteiro);
    p.Numero(i, 5, (i % 977) + (i % 10000) / 10000.0, xlsescrita::Formato::Decimal2);
  }
  p.Salva(arquivo);
}

// The import's surroundings in a temporary folder: the log and INI files,
// the central data module on the given database, the import data module.
struct Ambiente {
  QTemporaryDir pasta;
  std::unique_ptr<TDmTSI> dm;
  std::unique_ptr<TdmLodvar> lodvar;

  explicit Ambiente(const db::ConnectionParams* pg = nullptr) {
    ArqLog = pasta.filePath(QStringLiteral("LodvarVelu.log"));
    ArqPreConfig = pasta.filePath(QStringLiteral("PreConfig.ini"));
    ArqDePara = pasta.filePath(QStringLiteral("DePara.ini"));
    dm = std::make_unique<TDmTSI>();
    db::ConnectionParams p;
    if (pg) {
      p = *pg;
    } else {
      p.engine = db::Engine::SQLite;
      p.database = pasta.filePath(QStringLiteral("bench.db"));
    }
    dm->Conecta(p);
    for (const char* t : {"BENCHIMP", "BENCHTXT", "BENCHPK", "BENCHCHV", "BENCHCHVTXT"})
      try {
        dm->dba.ExecSQL(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(t)));
      } catch (const std::exception&) {
      }
    dm->dba.ExecSQL(QString::fromLatin1(kTabela));
    dm->dba.ExecSQL(QString::fromLatin1(kTabelaChave));
    dm->dba.Catalog().Invalidate();
    lodvar = std::make_unique<TdmLodvar>();
  }
  qint64 Conta(const QString& tabela) {
    return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toLongLong();
  }
};

std::optional<db::ConnectionParams> ServidorPg() {
  const QString texto = qEnvironmentVariable("DV_TEST_PG");
  if (texto.isEmpty()) return std::nullopt;
  return db::PostgresParamsFromText(texto);
}

void Mapeia(db::MemoryTable& m, const QString& coluna, const QString& campo, const QVariant& valor) {
  m.Locate(QStringLiteral("COLUNA"), {coluna});
  m.Edit();
  m.FieldByName(campo).SetValue(valor);
  m.Post();
}

// A delimited file through the import dialog, each column at its position
// in the line; answers the seconds it took.
double ImportaTexto(Ambiente& a, const QString& arquivo, int linhasCommit, const QString& tabela,
                    std::initializer_list<const char*> colunas) {
  TfrmImpArqDelim d;
  d.ArquivoOrigem = arquivo;
  d.TabelaDestino = tabela;
  d.Delimitador = QStringLiteral(";");
  d.FormShow();
  int posicao = 0;
  for (const char* c : colunas) Mapeia(*d.rxmDados, QString::fromLatin1(c), QStringLiteral("POSICAO"), ++posicao);
  d.spiLinhasCommit->setValue(linhasCommit);
  const auto inicio = std::chrono::steady_clock::now();
  d.btnOKClick();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

double ImportaTexto(Ambiente& a, const QString& arquivo, int linhasCommit) {
  return ImportaTexto(a, arquivo, linhasCommit, QStringLiteral("BENCHIMP"),
                      {"CODIGO", "NOME", "VALOR", "DATA", "CODPROD", "PESO"});
}

// A workbook through the workbook import; the key from the counter when pk.
double ImportaPlanilha(Ambiente& a, const QString& arquivo, const QString& tabela, bool pk) {
  TfrmImpPlanilha d;
  d.ArquivoOrigem = arquivo;
  d.TabelaDestino = tabela;
  d.IndiceAba = 0;
  d.FormShow();
  Mapeia(*d.rxmDados, QStringLiteral("CODIGO"), QStringLiteral("COLUNA_PLANILHA"),
         pk ? QStringLiteral("PK") : QStringLiteral("CODIGO"));
  const char* colunas[] = {"NOME", "VALOR", "DATA", "CODPROD", "PESO"};
  for (const char* c : colunas)
    if (d.rxmDados->Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(c)}))
      Mapeia(*d.rxmDados, QString::fromLatin1(c), QStringLiteral("COLUNA_PLANILHA"), QString::fromLatin1(c));
  const auto inicio = std::chrono::steady_clock::now();
  d.btnOKClick();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

void Registra(benchmark::State& state, const char* nome, double linhas, double segundos) {
  state.SetIterationTime(segundos);
  state.counters["linhas/s"] = benchmark::Counter(linhas / segundos);
  double& melhor = Taxas()[nome];
  melhor = std::max(melhor, linhas / segundos);
}

// What the delimited imports and their peers write: the table, its columns
// in the order of the line, the same table of plain texts for COPY, the
// lines, and the names the rates are kept under.
struct Caso {
  const char* tabela;
  const char* criaTabela;
  const char* tabelaTexto;
  const char* criaTabelaTexto;
  std::initializer_list<const char*> colunas;
  QString (*linha)(int);
  const char* taxaSqlite;
  const char* taxaShell;
  const char* taxaPg;
  const char* taxaCopy;
};

const Caso kLarga{"BENCHIMP", kTabela, "BENCHTXT", kTabelaTexto,
                  {"CODIGO", "NOME", "VALOR", "DATA", "CODPROD", "PESO"}, Linha,
                  "sqlite_import", "sqlite3_shell", "pg_import", "pg_copy"};
const Caso kChave{"BENCHCHV", kTabelaChave, "BENCHCHVTXT", kTabelaChaveTexto,
                  {"CODIGO", "VALOR", "DATA"}, LinhaChave,
                  "sqlite_import_chave", "sqlite3_shell_chave", "pg_import_chave", "pg_copy_chave"};

// ---- SQLite -------------------------------------------------------------------------------------

void ImportaSqlite(benchmark::State& state, const Caso& c, int linhasCommit, const char* taxa) {
  ui::ScopedScript script;  // the closing message goes nowhere
  for (auto _ : state) {
    Ambiente a;
    const QString arquivo = a.pasta.filePath(QStringLiteral("clientes.csv"));
    EscreveLinhas(arquivo, kLinhas, c.linha);
    const QString tabela = QString::fromLatin1(c.tabela);
    const double s = ImportaTexto(a, arquivo, linhasCommit, tabela, c.colunas);
    if (a.Conta(tabela) != kLinhas) state.SkipWithError("the import did not insert every line");
    Registra(state, taxa, kLinhas, s);
  }
}

void BM_ImportacaoSqlite(benchmark::State& state) {
  ImportaSqlite(state, kLarga, static_cast<int>(state.range(0)), state.range(0) ? "sqlite_import_n" : kLarga.taxaSqlite);
}

void BM_ImportacaoChaveSqlite(benchmark::State& state) { ImportaSqlite(state, kChave, 0, kChave.taxaSqlite); }

void ShellSqlite(benchmark::State& state, const Caso& c) {
  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) {
    state.SkipWithError("sqlite3 not found");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("clientes.csv"));
    EscreveLinhas(arquivo, kLinhas, c.linha);
    const QString banco = pasta.filePath(QStringLiteral("bench.db"));
    QProcess cria;
    cria.start(sqlite3, {banco, QString::fromLatin1(c.criaTabela)});
    cria.waitForFinished(-1);
    QProcess importa;
    const auto inicio = std::chrono::steady_clock::now();
    importa.start(sqlite3, {banco, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                            QStringLiteral(".import %1 %2").arg(arquivo, QString::fromLatin1(c.tabela))});
    importa.waitForFinished(-1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    QProcess conta;
    conta.start(sqlite3, {banco, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(c.tabela))});
    conta.waitForFinished(-1);
    if (conta.readAllStandardOutput().trimmed().toInt() != kLinhas) state.SkipWithError(".import did not insert every line");
    Registra(state, c.taxaShell, kLinhas, s);
  }
}

void BM_Sqlite3Import(benchmark::State& state) { ShellSqlite(state, kLarga); }
void BM_Sqlite3ImportChave(benchmark::State& state) { ShellSqlite(state, kChave); }

// ---- PostgreSQL ---------------------------------------------------------------------------------

void ImportaPostgres(benchmark::State& state, const Caso& c) {
  const auto pg = ServidorPg();
  if (!pg) {
    state.SkipWithError("DV_TEST_PG not set: no PostgreSQL server to measure");
    return;
  }
  ui::ScopedScript script;
  for (auto _ : state) {
    Ambiente a(&*pg);
    const QString arquivo = a.pasta.filePath(QStringLiteral("clientes.csv"));
    EscreveLinhas(arquivo, kLinhas, c.linha);
    const QString tabela = QString::fromLatin1(c.tabela);
    const double s = ImportaTexto(a, arquivo, 0, tabela, c.colunas);
    if (a.Conta(tabela) != kLinhas) state.SkipWithError("the import did not insert every line");
    Registra(state, c.taxaPg, kLinhas, s);
  }
}

void BM_ImportacaoPostgres(benchmark::State& state) { ImportaPostgres(state, kLarga); }
void BM_ImportacaoChavePostgres(benchmark::State& state) { ImportaPostgres(state, kChave); }

void CopyPostgres(benchmark::State& state, const Caso& c) {
  const auto pg = ServidorPg();
  const QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
  if (!pg || psql.isEmpty()) {
    state.SkipWithError("DV_TEST_PG not set or psql not found");
    return;
  }
  for (auto _ : state) {
    Ambiente a(&*pg);
    a.dm->dba.ExecSQL(QString::fromLatin1(c.criaTabelaTexto));
    const QString arquivo = a.pasta.filePath(QStringLiteral("clientes.csv"));
    EscreveLinhas(arquivo, kLinhas, c.linha);
    QProcess copia;
    const auto inicio = std::chrono::steady_clock::now();
    copia.start(psql, {qEnvironmentVariable("DV_TEST_PG"), QStringLiteral("-q"), QStringLiteral("-c"),
                       QStringLiteral("\\copy %1 FROM '%2' WITH (FORMAT csv, DELIMITER ';', ENCODING 'WIN1252')")
                           .arg(QString::fromLatin1(c.tabelaTexto), arquivo)});
    copia.waitForFinished(-1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (a.Conta(QString::fromLatin1(c.tabelaTexto)) != kLinhas) state.SkipWithError("COPY did not insert every line");
    Registra(state, c.taxaCopy, kLinhas, s);
  }
}

void BM_CopyPostgres(benchmark::State& state) { CopyPostgres(state, kLarga); }
void BM_CopyChavePostgres(benchmark::State& state) { CopyPostgres(state, kChave); }

// ---- the workbook against the same rows as text ------------------------------------------------

void BM_ImportacaoPlanilha(benchmark::State& state) {
  ui::ScopedScript script;
  for (auto _ : state) {
    Ambiente a;
    const QString arquivo = a.pasta.filePath(QStringLiteral("clientes.xls"));
    EscrevePlanilha(arquivo, kLinhasPlanilha);
    const double s = ImportaPlanilha(a, arquivo, QStringLiteral("BENCHIMP"), false);
    if (a.Conta(QStringLiteral("BENCHIMP")) != kLinhasPlanilha) state.SkipWithError("the import did not insert every row");
    Registra(state, "xls_import", kLinhasPlanilha, s);
  }
}

void BM_ImportacaoTextoMesmasLinhas(benchmark::State& state) {
  ui::ScopedScript script;
  for (auto _ : state) {
    Ambiente a;
    const QString arquivo = a.pasta.filePath(QStringLiteral("clientes.csv"));
    EscreveLinhas(arquivo, kLinhasPlanilha);
    const double s = ImportaTexto(a, arquivo, 0);
    if (a.Conta(QStringLiteral("BENCHIMP")) != kLinhasPlanilha) state.SkipWithError("the import did not insert every line");
    Registra(state, "txt_same_rows", kLinhasPlanilha, s);
  }
}

// 30,000 workbook rows whose keys come from the counter, into a table that
// already holds 2,000,000 rows.
void BM_PlanilhaPkTabelaGrande(benchmark::State& state) {
  ui::ScopedScript script;
  for (auto _ : state) {
    Ambiente a;
    a.dm->dba.ExecSQL(QStringLiteral("CREATE TABLE BENCHPK (CODIGO INTEGER NOT NULL, NOME VARCHAR(40), VALOR DECIMAL(15,2), "
                                     "DATA DATE, CODPROD INTEGER, PESO DECIMAL(15,3), PRIMARY KEY (CODIGO))"));
    a.dm->dba.ExecSQL(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 2000000) "
                                     "INSERT INTO BENCHPK (CODIGO, NOME) SELECT I, 'JA EXISTE' FROM N"));
    a.dm->dba.Catalog().Invalidate();
    const QString arquivo = a.pasta.filePath(QStringLiteral("novos.xls"));
    EscrevePlanilha(arquivo, 30000);
    const double s = ImportaPlanilha(a, arquivo, QStringLiteral("BENCHPK"), true);
    if (a.Conta(QStringLiteral("BENCHPK")) != 2030000) state.SkipWithError("the import did not insert every row");
    Registra(state, "xls_pk_big_table", 30000, s);
  }
}

BENCHMARK(BM_ImportacaoSqlite)->Arg(0)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Import)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoPostgres)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPostgres)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoChaveSqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ImportChave)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoChavePostgres)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyChavePostgres)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoPlanilha)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportacaoTextoMesmasLinhas)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanilhaPkTabelaGrande)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- peak memory, one process per measure -------------------------------------------------------

// Resident memory now and its high-water mark, in kB (Linux).
long Memoria(const char* chave) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(chave)) return l.mid(static_cast<int>(qstrlen(chave))).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Starts a new high-water mark at the memory in use now.
void ZeraPico() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Run by the child process: "--dv_pico=texto:N" or "--dv_pico=planilha:N".
// Prints the memory in use before the import and the peak during it.
int MedePico(const QString& pedido) {
  ui::ScopedScript script;
  const QString tipo = pedido.section(QLatin1Char(':'), 0, 0);
  const int n = pedido.section(QLatin1Char(':'), 1).toInt();
  Ambiente a;
  const bool planilha = tipo == QLatin1String("planilha");
  const QString arquivo = a.pasta.filePath(planilha ? QStringLiteral("clientes.xls") : QStringLiteral("clientes.csv"));
  if (planilha) EscrevePlanilha(arquivo, n);
  else EscreveLinhas(arquivo, n);
  malloc_trim(0);
  ZeraPico();
  const long antes = Memoria("VmRSS:");
  if (planilha) ImportaPlanilha(a, arquivo, QStringLiteral("BENCHIMP"), false);
  else ImportaTexto(a, arquivo, 0);
  std::printf("%ld %ld\n", antes, Memoria("VmHWM:"));
  return a.Conta(QStringLiteral("BENCHIMP")) == n ? 0 : 1;
}

void Pico(const char* programa, const char* pedido) {
  QProcess p;
  p.start(QString::fromLocal8Bit(programa), {QStringLiteral("--dv_pico=") + QString::fromLatin1(pedido)});
  p.waitForFinished(-1);
  const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (p.exitCode() != 0 || v.size() < 2) {
    std::printf("  %-22s failed\n", pedido);
    return;
  }
  std::printf("  %-22s process before the import %6.1f MB, peak during it %6.1f MB (%+.1f MB)\n", pedido,
              v[0].toLong() / 1024.0, v[1].toLong() / 1024.0, (v[1].toLong() - v[0].toLong()) / 1024.0);
}

void Razao(const char* titulo, const char* nosso, const char* par, double meta) {
  const auto& t = Taxas();
  if (!t.count(nosso) || !t.count(par)) {
    std::printf("  %-44s not measured\n", titulo);
    return;
  }
  const double r = t.at(nosso) / t.at(par);
  std::printf("  %-44s %9.0f vs %9.0f rows/s = %5.1f %% (goal %.0f %%)\n", titulo, t.at(nosso), t.at(par), 100 * r,
              100 * meta);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::ResetRegional();
  if (argc > 1 && QByteArray(argv[1]).startsWith("--dv_pico="))
    return MedePico(QString::fromLatin1(QByteArray(argv[1]).mid(10)));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nImport against its peer (best run of each):\n");
  Razao("delimited into SQLite / sqlite3 .import", "sqlite_import", "sqlite3_shell", 0.5);
  Razao("delimited into PostgreSQL / COPY", "pg_import", "pg_copy", 0.3);
  Razao("key, amount, date into SQLite / .import", kChave.taxaSqlite, kChave.taxaShell, 0.5);
  Razao("key, amount, date into PostgreSQL / COPY", kChave.taxaPg, kChave.taxaCopy, 0.5);
  Razao("workbook / the same rows as text", "xls_import", "txt_same_rows", 0.5);
  if (Taxas().count("xls_pk_big_table"))
    std::printf("  %-44s %9.1f s for 30,000 rows\n", "workbook with PK into 2,000,000 rows",
                30000 / Taxas().at("xls_pk_big_table"));
  std::printf("\nPeak memory (a process per import):\n");
  Pico(argv[0], "texto:10000");
  Pico(argv[0], "texto:1000000");
  Pico(argv[0], "planilha:65535");
  return 0;
}

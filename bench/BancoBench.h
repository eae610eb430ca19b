#pragma once
// What the database benches share: the PostgreSQL server named by
// DV_TEST_PG (as for the tests: tools/pgtest start), a fresh database with
// the data model (a SQLite file in a temporary folder, or a schema of its
// own on the server, dropped afterwards), and the rates each run records for
// the summary printed beside its peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "base/DmTSI.h"
#include "platform/os/Regional.h"

namespace bench {

inline const char* NomeMotor(db::Engine e) { return e == db::Engine::SQLite ? "SQLite" : "PostgreSQL"; }

inline db::ConnectionParams ParamsPg() { return db::PostgresParamsFromText(qEnvironmentVariable("DV_TEST_PG")); }

// Connects dm to a fresh database of the engine; the PostgreSQL schema
// (named after the prefix) is dropped when this goes away.
class BancoTemporario {
 public:
  BancoTemporario(db::Engine engine, TDmTSI& dm, const QString& prefixo) {
    db::ConnectionParams p;
    if (engine == db::Engine::SQLite) {
      p.engine = engine;
      p.database = pasta_.filePath(QStringLiteral("bench.db"));
    } else {
      p = ParamsPg();
      schema_ = QStringLiteral("%1_%2_%3")
                    .arg(prefixo)
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::global()->generate() & 0xffffff);
      db::Connection admin;
      admin.Open(p);
      admin.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
      admin_ = p;
      p.schema = schema_;
    }
    dm.Conecta(p);
  }
  ~BancoTemporario() {
    if (schema_.isEmpty()) return;
    try {
      db::Connection admin;
      admin.Open(admin_);
      admin.ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
    } catch (...) {
    }
  }
  BancoTemporario(const BancoTemporario&) = delete;
  BancoTemporario& operator=(const BancoTemporario&) = delete;

 private:
  QTemporaryDir pasta_;
  QString schema_;
  db::ConnectionParams admin_;
};

inline QMap<QString, double>& Taxas() {
  static QMap<QString, double> taxas;
  return taxas;
}

// Records one run: its time, and unidades / segundos under the counter's
// name and in Taxas() under nome.
inline void Registra(benchmark::State& state, const QString& nome, double segundos, double unidades,
                     const char* contador) {
  state.SetIterationTime(segundos);
  Taxas()[nome] = unidades / segundos;
  state.counters[contador] = unidades / segundos;
}

// One side of a bench's comparison: the benchmark's name and function, the
// key its runs record their rate under (the key + " " + the engine) and the
// words the summary names it with.
struct LadoBench {
  const char* nome;
  void (*funcao)(benchmark::State&, db::Engine);
  const char* chave;
  const char* rotulo;
};

// The main program of a bench that measures our code beside a peer on
// SQLite, and on PostgreSQL when DV_TEST_PG names a server: one run each,
// then one summary line per engine with both rates and their ratio.
inline int ExecutaComparacao(int argc, char** argv, const LadoBench& nosso, const LadoBench& par,
                             const char* unidade) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::ResetRegional();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<db::Engine> motores{db::Engine::SQLite};
  if (qEnvironmentVariableIsEmpty("DV_TEST_PG"))
    std::fprintf(stderr, "PostgreSQL skipped: DV_TEST_PG does not name a server.\n");
  else
    motores.push_back(db::Engine::PostgreSQL);
  for (db::Engine e : motores)
    for (const LadoBench* lado : {&nosso, &par})
      benchmark::RegisterBenchmark((std::string(lado->nome) + "/" + NomeMotor(e)).c_str(), lado->funcao, e)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (db::Engine e : motores) {
    const QString m = QString::fromLatin1(NomeMotor(e));
    const double a = Taxas().value(QString::fromLatin1(nosso.chave) + QLatin1Char(' ') + m);
    const double b = Taxas().value(QString::fromLatin1(par.chave) + QLatin1Char(' ') + m);
    if (a > 0 && b > 0)
      std::printf("%s: %s %.0f %s, %s %.0f %s, ratio %.2f\n", qPrintable(m), nosso.rotulo, a, unidade, par.rotulo, b,
                  unidade, a / b);
  }
  return 0;
}

}  // namespace bench

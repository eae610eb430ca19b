#pragma once
#include <optional>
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

// Statements per note (or per unit) each run sent, by the run's name.
inline QMap<QString, double>& Comandos() {
  static QMap<QString, double> comandos;
  return comandos;
}

// Records the statements a run sent through the connection (the difference
// of two readings of its counter) per unit, beside its rate.
inline void RegistraComandos(benchmark::State& state, const QString& nome, quint64 comandos, double unidades) {
  Comandos()[nome] = static_cast<double>(comandos) / unidades;
  state.counters["comandos/nota"] = static_cast<double>(comandos) / unidades;
}

// Prints the statements per note each run recorded.
inline void ImprimeComandos() {
  for (auto it = Comandos().cbegin(); it != Comandos().cend(); ++it)
    std::printf("%s: %.1f statements per note\n", qPrintable(it.key()), it.value());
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

// Marks the run as failed; the message outlives the call (the library may
// keep the pointer).
inline void Falha(benchmark::State& state, const QString& erro) {
  static std::string mensagem;
  mensagem = erro.toStdString();
  state.SkipWithError(mensagem.c_str());
}

// The first column of the first row of a count query.
inline qint64 Conta(TDmTSI& dm, const QString& sql) { return dm.dba.SelectValue(sql).toLongLong(); }

// A table BENCHN of the integers 1 to n, for the benches' set-up inserts.
inline void CriaTabelaNumeros(db::Connection& c, db::Engine engine, int n) {
  c.ExecSQL(QStringLiteral("CREATE TABLE BENCHN (I INTEGER NOT NULL PRIMARY KEY)"));
  if (engine == db::Engine::SQLite)
    c.ExecSQL(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                             "INSERT INTO BENCHN (I) SELECT I FROM N")
                  .arg(n));
  else
    c.ExecSQL(QStringLiteral("INSERT INTO BENCHN (I) SELECT G FROM generate_series(1, %1) AS G").arg(n));
}

// Runs each side once on SQLite, and on PostgreSQL when DV_TEST_PG names a
// server; answers the engines run, or nothing when the arguments were
// refused.
inline std::optional<std::vector<db::Engine>> ExecutaLados(int argc, char** argv,
                                                           std::initializer_list<const LadoBench*> lados) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::ResetRegional();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  std::vector<db::Engine> motores{db::Engine::SQLite};
  if (qEnvironmentVariableIsEmpty("DV_TEST_PG"))
    std::fprintf(stderr, "PostgreSQL skipped: DV_TEST_PG does not name a server.\n");
  else
    motores.push_back(db::Engine::PostgreSQL);
  for (db::Engine e : motores)
    for (const LadoBench* lado : lados)
      benchmark::RegisterBenchmark((std::string(lado->nome) + "/" + NomeMotor(e)).c_str(), lado->funcao, e)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return motores;
}

// The rate a side recorded on an engine (0 when it did not run).
inline double TaxaLado(const LadoBench& lado, db::Engine e) {
  return Taxas().value(QString::fromUtf8(lado.chave) + QLatin1Char(' ') + QString::fromLatin1(NomeMotor(e)));
}

// The main program of a bench that measures our code beside a peer: one
// run each, then one summary line per engine with both rates and their
// ratio.
inline int ExecutaComparacao(int argc, char** argv, const LadoBench& nosso, const LadoBench& par,
                             const char* unidade) {
  const auto motores = ExecutaLados(argc, argv, {&nosso, &par});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double a = TaxaLado(nosso, e), b = TaxaLado(par, e);
    if (a > 0 && b > 0)
      std::printf("%s: %s %.0f %s, %s %.0f %s, ratio %.2f\n", NomeMotor(e), nosso.rotulo, a, unidade, par.rotulo, b,
                  unidade, a / b);
  }
  ImprimeComandos();
  return 0;
}

}  // namespace bench

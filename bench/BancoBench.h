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
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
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

// The engines a bench ran on, each with the sizes it ran at (none for a
// bench without sizes).
using MotoresTamanhos = std::vector<std::pair<db::Engine, QList<int>>>;

// Runs each side once on SQLite, and on PostgreSQL when DV_TEST_PG names a
// server, once per size when tamanhos gives an engine sizes (the size is the
// run's argument: Tamanho(state)); answers the engines run with their sizes,
// or nothing when the arguments were refused.
inline std::optional<MotoresTamanhos> ExecutaLadosTamanhos(int argc, char** argv,
                                                           std::initializer_list<const LadoBench*> lados,
                                                           const std::function<QList<int>(db::Engine)>& tamanhos) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::ResetRegional();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  MotoresTamanhos motores{{db::Engine::SQLite, {}}};
  if (qEnvironmentVariableIsEmpty("DV_TEST_PG"))
    std::fprintf(stderr, "PostgreSQL skipped: DV_TEST_PG does not name a server.\n");
  else
    motores.push_back({db::Engine::PostgreSQL, {}});
  for (auto& [e, t] : motores) {
    if (tamanhos) t = tamanhos(e);
    for (const LadoBench* lado : lados) {
      auto registra = [&, e = e, lado] {
        return benchmark::RegisterBenchmark((std::string(lado->nome) + "/" + NomeMotor(e)).c_str(), lado->funcao, e)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      };
      if (t.isEmpty()) registra();
      for (int n : t) registra()->Arg(n);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return motores;
}

// Runs each side once on SQLite, and on PostgreSQL when DV_TEST_PG names a
// server; answers the engines run, or nothing when the arguments were
// refused.
inline std::optional<std::vector<db::Engine>> ExecutaLados(int argc, char** argv,
                                                           std::initializer_list<const LadoBench*> lados) {
  const auto motores = ExecutaLadosTamanhos(argc, argv, lados, {});
  if (!motores) return std::nullopt;
  std::vector<db::Engine> e;
  for (const auto& m : *motores) e.push_back(m.first);
  return e;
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

// ---- runs at two sizes -------------------------------------------------------------------------

// The seconds each run took, by the run's name (as Taxas()), and the
// processor seconds this process spent in it (every thread; a server's own
// work on another process is not counted). On a shared machine the second
// is the steadier measure of how a job grows.
inline QMap<QString, double>& Tempos() {
  static QMap<QString, double> tempos;
  return tempos;
}
inline QMap<QString, double>& TemposCpu() {
  static QMap<QString, double> tempos;
  return tempos;
}

// Wall clock and processor time from when it was made to Para().
class Cronometro {
 public:
  void Para() {
    segundos_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
    cpu_ = static_cast<double>(std::clock() - cpuInicio_) / CLOCKS_PER_SEC;
  }
  double Segundos() const { return segundos_; }
  double SegundosCpu() const { return cpu_; }

 private:
  std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
  std::clock_t cpuInicio_ = std::clock();
  double segundos_ = 0, cpu_ = 0;
};

// The size a sized run was registered with (its benchmark argument).
inline int Tamanho(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// The name a sized run records under: the side's key, the engine and the size.
inline QString NomeTamanho(const char* chave, db::Engine e, int n) {
  return QString::fromUtf8(chave) + QLatin1Char(' ') + QString::fromLatin1(NomeMotor(e)) + QStringLiteral(" n=") +
         QString::number(n);
}

// Records a sized run measured by c (stopped): its rate as Registra, its
// time and its processor time.
inline void RegistraTamanho(benchmark::State& state, const char* chave, db::Engine e, const Cronometro& c,
                            double unidades, const char* contador) {
  const double segundos = c.Segundos(), cpu = c.SegundosCpu();
  const QString nome = NomeTamanho(chave, e, Tamanho(state));
  Registra(state, nome, segundos, unidades, contador);
  Tempos()[nome] = segundos;
  TemposCpu()[nome] = cpu;
}

// The sizes of a bench on an engine: DV_BENCH_TAMANHOS (SQLite) or
// DV_BENCH_TAMANHOS_PG (PostgreSQL), sizes separated by commas, or the
// bench's own.
inline QList<int> TamanhosMotor(db::Engine e, const QList<int>& padrao) {
  const QString texto = qEnvironmentVariable(e == db::Engine::SQLite ? "DV_BENCH_TAMANHOS" : "DV_BENCH_TAMANHOS_PG");
  QList<int> t;
  for (const QString& parte : texto.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (const int n = parte.trimmed().toInt(); n > 0) t << n;
  return t.isEmpty() ? padrao : t;
}

// The main program of a bench that measures our code beside its plain loop
// at several sizes: each side once per engine and size (the size is the
// run's argument: Tamanho(state)), then per engine and size both rates, both
// times and the ratio, and per engine how much longer each side took at the
// largest size than at the smallest against how many times the rows grew.
inline int ExecutaComparacaoTamanhos(int argc, char** argv, const LadoBench& nosso, const LadoBench& par,
                                     const char* unidade, const QList<int>& tamanhosSQLite,
                                     const QList<int>& tamanhosPg) {
  const auto motores = ExecutaLadosTamanhos(argc, argv, {&nosso, &par}, [&](db::Engine e) {
    return TamanhosMotor(e, e == db::Engine::SQLite ? tamanhosSQLite : tamanhosPg);
  });
  if (!motores) return 1;
  for (const auto& [e, t] : *motores) {
    for (int n : t) {
      const QString a = NomeTamanho(nosso.chave, e, n), b = NomeTamanho(par.chave, e, n);
      const double ta = Taxas().value(a), tb = Taxas().value(b);
      if (ta > 0 && tb > 0)
        std::printf("%s n=%d: %s %.0f %s (%.2f s, %.2f s CPU), %s %.0f %s (%.2f s, %.2f s CPU), ratio %.3f\n",
                    NomeMotor(e), n, nosso.rotulo, ta, unidade, Tempos().value(a), TemposCpu().value(a), par.rotulo, tb,
                    unidade, Tempos().value(b), TemposCpu().value(b), ta / tb);
    }
    if (t.size() < 2) continue;
    const int menor = t.first(), maior = t.last();
    for (const LadoBench* lado : {&nosso, &par}) {
      const QString n0 = NomeTamanho(lado->chave, e, menor), n1 = NomeTamanho(lado->chave, e, maior);
      const double s0 = Tempos().value(n0), s1 = Tempos().value(n1);
      const double c0 = TemposCpu().value(n0), c1 = TemposCpu().value(n1);
      if (s0 > 0 && s1 > 0)
        std::printf("%s: %s took %.1fx the time (%.1fx the CPU) for %.1fx the rows (%d to %d)\n", NomeMotor(e),
                    lado->rotulo, s1 / s0, c0 > 0 ? c1 / c0 : 0.0, static_cast<double>(maior) / menor, menor, maior);
    }
  }
  ImprimeComandos();
  return 0;
}

}  // namespace bench

#pragma once
// What the database benches share: the PostgreSQL server named by
// DV_TEST_PG (as for the tests: tools/pgtest start), a fresh database with
// the data model (a SQLite file in a temporary folder, or a schema of its
// own on the server, dropped afterwards), and the rates each run records for
// the summary printed beside its peer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "base/DmTSI.h"

namespace bench {

inline const char* NomeMotor(db::Engine e) { return e == db::Engine::SQLite ? "SQLite" : "PostgreSQL"; }

inline db::ConnectionParams ParamsPg() {
  db::ConnectionParams p;
  p.engine = db::Engine::PostgreSQL;
  const QString conexao = qEnvironmentVariable("DV_TEST_PG");
  for (const QString& item : conexao.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString k = item.section(QLatin1Char('='), 0, 0).trimmed();
    const QString v = item.section(QLatin1Char('='), 1).trimmed();
    if (k == QLatin1String("host")) p.host = v;
    else if (k == QLatin1String("port")) p.port = v.toInt();
    else if (k == QLatin1String("user")) p.user = v;
    else if (k == QLatin1String("dbname")) p.database = v;
    else if (k == QLatin1String("password")) p.password = v;
  }
  return p;
}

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

}  // namespace bench

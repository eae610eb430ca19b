// Codes per second of PegaCodigo over a table of 2,000,000 rows keyed by
// the code: 30,000 codes in one transaction, where every code after the
// first has the one just above it in use (so each call skips one), and the
// rest of the table lies above all of them. The peer runs the least SQL a
// code needs on statements prepared once: look the candidate up by its key
// until a free one turns up, then advance the counter.
//
//   ./dv_bench_numeracao     (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kLinhas = 2000000;
constexpr int kCodigos = 30000;
// Codes 2, 4, ..., 60,000 are in use, then 1,000,001 and up for the rest:
// from ULTCOD 0 the codes given are 1, 3, 5, ..., 59,999.
constexpr int kUsadosPerto = kCodigos;
constexpr qint64 kUltimoEsperado = 2LL * kCodigos - 1;

// A fresh database (a SQLite file, or a schema of its own on the PostgreSQL
// server) with the data model, the table BENCHNUM filled and its counter.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_num")) {
    dm.dba.ExecSQL(QStringLiteral("CREATE TABLE BENCHNUM (CODIGO INTEGER NOT NULL, NOME VARCHAR(20), PRIMARY KEY (CODIGO))"));
    const QString codigo = QStringLiteral("CASE WHEN I <= %1 THEN 2 * I ELSE 1000000 + I END").arg(kUsadosPerto);
    if (engine == db::Engine::SQLite)
      dm.dba.ExecSQL(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                    "INSERT INTO BENCHNUM (CODIGO, NOME) SELECT %2, 'X' FROM N")
                         .arg(kLinhas)
                         .arg(codigo));
    else {
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO BENCHNUM (CODIGO, NOME) SELECT %2, 'X' FROM generate_series(1, %1) AS G(I)")
                         .arg(kLinhas)
                         .arg(codigo));
      dm.dba.ExecSQL(QStringLiteral("ANALYZE BENCHNUM"));
    }
    dm.dba.Catalog().Invalidate();
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, NOMEARQ, ULTCOD, ULTNOTATALAO) VALUES ('BENCHNUM', 1, 'E', 'BENCHNUM', 0, 0)"));
  }

 private:
  bench::BancoTemporario base_;
};

void BM_PegaCodigo(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    // The database outlives the module: the module's connection goes first.
    std::unique_ptr<BancoBench> banco;
    auto dm = std::make_unique<TDmTSI>();
    banco = std::make_unique<BancoBench>(engine, *dm);
    const auto inicio = std::chrono::steady_clock::now();
    const db::TransactionTicket t = dm->dba.StartTransaction();
    qint64 ultimo = 0;
    for (int i = 0; i < kCodigos; ++i) ultimo = dm->PegaCodigo(QStringLiteral("BENCHNUM"), QStringLiteral("CODIGO"), 1, 0);
    dm->Commit(t);
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("PegaCodigo ") + bench::NomeMotor(engine), std::chrono::duration<double>(fim - inicio).count(), kCodigos, "codigos/s");
    if (ultimo != kUltimoEsperado) state.SkipWithError("unexpected last code");
    dm.reset();
  }
}

void BM_SqlMinimo(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    std::unique_ptr<BancoBench> banco;
    auto dm = std::make_unique<TDmTSI>();
    banco = std::make_unique<BancoBench>(engine, *dm);
    qint64 ultimo = 0;
    {
      QSqlQuery usado(dm->dba.Handle());
      usado.setForwardOnly(true);
      QSqlQuery avanca(dm->dba.Handle());
      usado.prepare(QStringLiteral("SELECT 1 FROM BENCHNUM WHERE CODIGO = ?"));
      avanca.prepare(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ? WHERE ARQUIVO = 'BENCHNUM' AND CODEMP = 1"));
      const auto inicio = std::chrono::steady_clock::now();
      const db::TransactionTicket t = dm->dba.StartTransaction();
      for (int i = 0; i < kCodigos; ++i) {
        qint64 candidato = ultimo + 1;
        for (;;) {
          usado.bindValue(0, candidato);
          usado.exec();
          const bool emUso = usado.next();
          usado.finish();
          if (!emUso) break;
          ++candidato;
        }
        avanca.bindValue(0, candidato);
        avanca.exec();
        avanca.finish();
        ultimo = candidato;
      }
      dm->Commit(t);
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("SQL minimo ") + bench::NomeMotor(engine), std::chrono::duration<double>(fim - inicio).count(), kCodigos, "codigos/s");
    }
    if (ultimo != kUltimoEsperado) state.SkipWithError("unexpected last code");
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_PegaCodigo", &BM_PegaCodigo, "PegaCodigo", "PegaCodigo"},
                                  {"BM_SqlMinimo", &BM_SqlMinimo, "SQL minimo", "least SQL"}, "codes/s");
}

// The freight of a load order of 300 notes, one item each, to 30 cities:
// route, distances, the vehicle formula, the apportionment by weight and the
// notes written, with the statements each note costs. The peer writes the
// same shares with one UPDATE per note and nothing else.
//
//   ./dv_bench_frete     (PostgreSQL as well when DV_TEST_PG names a server,
//                         as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/Dialogs.h"

namespace {

// Sizes the number table every bulk insert below draws from and divides both sides' figures. Keep
// it at 31 or more: the cities and distances are taken from the same numbers up to kCidades + 1.
constexpr int kNotas = 300;
// Destination cities only; the origin takes city 1, so 31 are registered, and 300 notes give ten
// deliveries to each destination.
constexpr int kCidades = 30;

// Fills a temporary database with one complete scene: load order 900, its vehicle, formula, route
// data and notes. Both benchmarks write to the notes, so each iteration builds a new one.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_frete")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    db::Connection& c = dm.dba;
    // Bound both as the operation type's DHALTER and as the notes' DHTIPOPER; the two must stay
    // equal for a note to match its operation type's row.
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) SELECT I, 'CIDADE', 35 FROM BENCHN WHERE I <= "
                             "%1")
                  .arg(kCidades + 1));
    c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 1, CODPARC = 1"));
    // Partner 1 is the origin in city 1; partner I + 1 lives in city
    // 2 + I mod 30; every city pair is registered.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODREG) SELECT I + 1, 'CLIENTE', CASE WHEN "
                             "I = 0 THEN 1 ELSE 2 + I - (I / %1) * %1 END, 0 FROM BENCHN")
                  .arg(kCidades));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODREG) VALUES (1, 'ORIGEM', 1, 0)"));
    // Each pair is stored once, the smaller city as origin, with the sum of the codes as distance:
    // cities 2 and 31 have the row 2 to 31 with 33, and none for 31 to 2.
    c.ExecSQL(QStringLiteral("INSERT INTO TSIDIS (CODPARCORIG, CODPARCDEST, CODCIDORIG, CODCIDDEST, DISTANCIA) SELECT 0, "
                             "0, A.I, B.I, A.I + B.I FROM BENCHN A, BENCHN B WHERE A.I < B.I AND B.I <= %1")
                  .arg(kCidades + 1));
    c.ExecSQL(QStringLiteral("INSERT INTO TSIFOR (CODFORM, FORMULA, TIPDIST, TIPFORM) VALUES (1, 'DISTANCIA * 2.5 + "
                             "PESOITE * 0.01', 'C', 'F')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVEI (CODVEICULO, PLACA, CODFORMFRETE) VALUES (7, 'ABC1234', 1)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO, CODPARCORIG, KMINIC, FRETECALC, "
                             "RATABSPESOVLR, TIPCALCFRETE, VLRFRETE) VALUES (1, 900, 7, 1, 0, 'N', 'N', 0, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (30, :DH, 'V', "
                             "'VENDA', 'S')"),
              {{QStringLiteral("DH"), dh}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, PESOBRUTO) VALUES (1, 'PRODUTO', "
                             "'R', 'S', 12.5)"));
    // VLRFRETE starts at 0, which lets the benchmark recognise a written note by a value above 0.
    // SEQCARGA follows the note number, so successive stops change city: note 29 goes to city 31,
    // note 30 to city 2, note 31 to city 3.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, DTNEG, PENDENTE, VLRNOTA, PESO, ORDEMCARGA, SEQCARGA, CODVEICULO, TIPFRETE, "
                             "VLRFRETE, VLRFRETECPL) SELECT I, 1, 30, :DH, 'V', 'A', I, I + 1, :DT, 'S', 100, 10, 900, "
                             "I, 7, 'N', 0, 0 FROM BENCHN WHERE I >= 1"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 10), db::FieldType::Date}}});
    // Integer division makes the quantity cycle from 1 to 7 (note 7 has 1, note 13 has 7). At 12.5
    // per unit the gross weights run from 12.5 to 87.5, so shares by weight differ between notes.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT I, 1, 1, 1, 0, ' ', "
                             "1 + I - (I / 7) * 7, 100, 100, 'R', 'A', 0, 'N' FROM BENCHN WHERE I >= 1"));
    // Gives the planner statistics for the rows just loaded, before any clock starts.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Frete(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    // Declared before banco and so destroyed after it, because the temporary database is built on
    // this module.
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    // Read after the setup, which keeps the fixture's inserts out of the statements per note.
    const quint64 antes = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    {
      // The block puts the module's construction and destruction inside the timed span, along with
      // the count that checks the result.
      TdmOrdemCargaFrete f(*dm);
      f.CalculaFrete(1, 0, 1);
      if (bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE VLRFRETE > 0")) != kNotas)
        bench::Falha(state, QStringLiteral("freight not written on every note"));
    }
    const auto fim = std::chrono::steady_clock::now();
    // The text before the engine name repeats the label passed in main; change both together.
    const QString nome = QStringLiteral("Frete da ordem de carga ") + bench::NomeMotor(engine);
    bench::Registra(state, nome, std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    bench::RegistraComandos(state, nome, dm->dba.StatementCount() - antes, kNotas);
  }
}

void BM_Updates(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    const quint64 antes = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    {
      // One transaction around all 300 updates, so the peer pays for a single commit, itself
      // within the timed span.
      db::Transaction t(dm->dba);
      // Runs over the same numbers the fixture used as NUNOTA, so each update hits exactly one
      // note.
      for (int n = 1; n <= kNotas; ++n)
        dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 1.5, TIPFRETE = 'N' WHERE NUNOTA = :N"),
                        {{QStringLiteral("N"), db::BoundValue{n}}});
      t.Commit();
    }
    const auto fim = std::chrono::steady_clock::now();
    const QString nome = QStringLiteral("UPDATE por nota ") + bench::NomeMotor(engine);
    bench::Registra(state, nome, std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    bench::RegistraComandos(state, nome, dm->dba.StatementCount() - antes, kNotas);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The freight calculation goes first and its peer second.
  return bench::ExecutaComparacao(
      argc, argv, {"BM_Frete", &BM_Frete, "Frete da ordem de carga", "route, formula and apportionment"},
      {"BM_Updates", &BM_Updates, "UPDATE por nota", "one update per note"}, "notes/s");
}

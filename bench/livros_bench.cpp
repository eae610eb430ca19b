// The fiscal books of a month of confirmed notes of three items each
// (1,000 and 10,000 notes; DV_BENCH_TAMANHOS, DV_BENCH_TAMANHOS_PG): the generation of the notes' rows (note query, item groups,
// spreading, saving rules, one insert per row), with the statements each
// note costs. The peer writes the same number of rows with one plain
// INSERT ... SELECT over the items.
//
//   ./dv_bench_livros     (PostgreSQL as well when DV_TEST_PG names a
//                          server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/Dialogs.h"

namespace {

// Measures the writing of fiscal book rows in two ways over the same test data. Each iteration of
// either benchmark builds its own BancoBench database before the stopwatch is made, so the set-up
// stays out of the figures. BM_Geracao then runs TDmGeracao over one month and checks how many
// rows it left in TGFLIV, while BM_InsertSelect fills the same table with a single statement.
// kItens ties the data to that check: it sets the items of each note and so the number of rows
// expected.
constexpr int kItens = 3;

class BancoBench {
 public:
  // BENCHN comes first because the products, the notes and the items are all selected from it. It
  // must hold at least kItens numbers, since the item numbers are drawn from it as well: a run of
  // two notes would get two items per note and miss the expected row count.
  BancoBench(db::Engine engine, TDmTSI& dm, int notas) : base_(engine, dm, QStringLiteral("bench_livros")) {
    bench::CriaTabelaNumeros(dm.dba, engine, notas);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SAO PAULO', 35)"));
    c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 1"));
    c.ExecSQL(QStringLiteral("DELETE FROM TGFEMP"));
    // The rows already in TGFEMP are deleted first, so that company 1 is the only one there and
    // has its books switched on.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, GERARLIVROS) VALUES (1, 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODREG) VALUES (7, 'BETA', 1, 0)"));
    for (int cfop : {5102, 5405, 5949})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (%1, 'CFOP')").arg(cfop));
    // DHALTER takes the same bound value as DHTIPOPER of the notes below; with different values
    // the notes would point at a version of operation 30 that does not exist.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALLIVFIS, TIPICMS, "
                             "TIPIPI, CODCFO_SAIDA) VALUES (30, :DH, 'V', 'VENDA', 'S', 'S', '1', '1', 5102)"),
              {{QStringLiteral("DH"), dh}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, TEMICMS, TIPSUBST) "
                             "SELECT I, 'PRODUTO', 'R', 'S', 'S', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    // Notes spread over December, 30.00 of goods in three groups, ICMS at
    // 18 % on the first.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, BASEICMS, VLRICMS) "
                             "SELECT I, 1, 30, :DH, 'V', 'L', I, '1', 7, :DT, 'N', 30, 10, 1.8 FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 10), db::FieldType::Date}}});
    // Joining BENCHN with itself gives every note the items 1 to kItens. Item 1 has CFOP 5102 and
    // ICMS of 1.80 on a base of 10; items 2 and 3 have CFOPs of their own and no ICMS. Together
    // they give the 30, 10 and 1.8 written in the note's header, so a change here needs one there
    // too.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, CODCFO, CODTRIB, ALIQICMS, "
                             "BASEICMS, VLRICMS) SELECT N.I, K.I, 1, K.I, 0, ' ', 1, 10, 10, 'R', 'L', 0, 'N', "
                             "CASE K.I WHEN 1 THEN 5102 WHEN 2 THEN 5405 ELSE 5949 END, CASE K.I WHEN 1 THEN 0 ELSE 40 "
                             "END, CASE K.I WHEN 1 THEN 18 ELSE 0 END, CASE K.I WHEN 1 THEN 10 ELSE 0 END, "
                             "CASE K.I WHEN 1 THEN 1.8 ELSE 0 END FROM BENCHN N, BENCHN K WHERE K.I <= %1")
                  .arg(kItens));
    // Refreshes the planner's statistics after the bulk inserts; without them PostgreSQL could
    // choose its plans from outdated row counts.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

// The objects of an iteration are destroyed in reverse order: the commercial module, then the
// database, then the TDmTSI both were given. Keep the declarations in this order.
void BM_Geracao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    // Read after the set-up, so that the inserts of BancoBench are not charged to the notes.
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    {
      TDmGeracao g(*dm);
      livros::TArgsNotas a;
      a.Empresa = 1;
      // The period has to contain the date BancoBench gives the notes, 10 December 2026; outside
      // it no note would be due and the row check would fail.
      a.Inicio = os::EncodeDate(2026, 12, 1);
      a.Fim = os::EncodeDate(2026, 12, 31);
      g.GeraNotas(a, livros::TOpcoesEmpresa::DaEmpresa(*dm, 1));
      const int linhas = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFLIV")).toInt();
      cronometro.Para();
      // One book row is expected per item: 1,000 notes must leave 3,000 rows.
      if (linhas != notas * kItens) bench::Falha(state, QStringLiteral("%1 rows written").arg(linhas));
    }
    bench::RegistraTamanho(state, "Livros fiscais", engine, cronometro, notas, "notas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Livros fiscais", engine, notas),
                            dm->dba.StatementCount() - antes, notas);
  }
}

// The join yields one row per item, the same number BM_Geracao is checked for, but copies the
// values as they stand in the note and its items.
void BM_InsertSelect(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    {
      db::Transaction t(dm->dba);
      dm->dba.ExecSQL(QStringLiteral(
          "INSERT INTO TGFLIV (NUNOTA, SEQUENCIA, ORIGEM, CODEMP, NUMNOTA, SERIENOTA, DTFILT, DTDOC, DHMOV, ENTSAI, "
          "CODPARC, CODCFO, VLRCTB, BASEICMS, ALIQICMS, VLRICMS, TIPICMS, DIGITADO, CODEMPORIG) "
          "SELECT CAB.NUNOTA, ITE.SEQUENCIA, 'E', CAB.CODEMP, CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.DTNEG, "
          "CAB.DTNEG, 'S', CAB.CODPARC, ITE.CODCFO, ITE.VLRTOT, ITE.BASEICMS, ITE.ALIQICMS, ITE.VLRICMS, '1', 'N', "
          "CAB.CODEMP FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"));
      // The commit lies before the stopwatch is stopped, so the cost of making the rows permanent
      // is part of the time.
      t.Commit();
    }
    cronometro.Para();
    bench::RegistraTamanho(state, "INSERT ... SELECT", engine, cronometro, notas, "notas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("INSERT ... SELECT", engine, notas),
                            dm->dba.StatementCount() - antes, notas);
  }
}

}  // namespace

// The first list of sizes is for SQLite, the second for PostgreSQL. The third text of each side
// repeats the name its function passes to RegistraTamanho; change both together.
int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Geracao", &BM_Geracao, "Livros fiscais", "book rows generated"},
      {"BM_InsertSelect", &BM_InsertSelect, "INSERT ... SELECT", "one statement over the items"}, "notes/s",
      {1000, 10000}, {1000, 10000});
}

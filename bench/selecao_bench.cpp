// The selection hub of sales orders over 100,000 orders: the list opened
// through "A&plicar" (the note list with its joins, release states and
// order), every row marked, and the invoicing condition built (100 IN
// groups of 1,000 bound codes). The peer reads the same orders' numbers with
// one plain SELECT and builds the same condition.
//
//   ./dv_bench_selecao     (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "base/sqltexto.h"
#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmSelecao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Keep this a multiple of 1,000: the checks compare the number of IN groups with kNotas / 1000,
// and an incomplete last group would add one that the integer division drops.
constexpr int kNotas = 100000;

// Fills a temporary database with one operation, 1,000 partners and the orders, each order
// released and pending, so that the hub and the plain SELECT should find the same set.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_sel")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    // The date bound to DHALTER is the one the orders carry in DHTIPOPER, so the pair of code 10
    // and date leads from every order to this row.
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, ATUALFIN, CODTIPOPERDESTINO) "
        "VALUES (10, :DH, 'P', 'PEDIDO DE VENDA', 'S', 'N', 0, 20)"),
                   {{QStringLiteral("DH"), db::BoundValue{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODREG, CLIENTE, ATIVO) "
                                  "SELECT I, 'PARCEIRO ' || CAST(I AS VARCHAR(10)), 'RAZAO', 0, 'S', 'S' FROM BENCHN "
                                  "WHERE I <= 1000"));
    // The partner code 1 + MOD(I, 1000) stays between 1 and 1000, the partners just inserted:
    // order 999 goes to partner 1000 and order 1000 to partner 1. Each partner gets 100 orders.
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, DTNEG, DTMOV, "
        "PENDENTE, APROVADO, VLRNOTA, CODTIPVENDA) "
        "SELECT I, 1, 10, :DH, 'P', 'L', I, 1 + MOD(I, 1000), :DT, :DT2, 'S', 'S', 100, 0 FROM BENCHN"),
                   {{QStringLiteral("DH"), db::BoundValue{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
                    {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}},
                    {QStringLiteral("DT2"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}}});
    // Only the large table is analysed; its row count is what matters most to the planner in both
    // queries.
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFCAB"));
    dm.dba.Catalog().Invalidate();
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NRODIASNOTA', 0, 3650)"));
  }

 private:
  bench::BancoTemporario base_;
};

// Drives the hub by calling its click handlers in the order a user would: set the option, apply,
// mark all. Then it turns the marked rows into note numbers and those into the condition.
void BM_Selecao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    std::unique_ptr<BancoBench> banco;
    auto dm = std::make_unique<TDmTSI>();
    banco = std::make_unique<BancoBench>(engine, *dm);
    TDmEstComercial est(*dm);
    // Parameters and keys are loaded once the database is filled and before the clock starts, so
    // the figure covers the hub and not the start-up.
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    const auto inicio = std::chrono::steady_clock::now();
    {
      // The inner block ends before the clock is read, so closing the hub and freeing its rows
      // count as part of the time.
      TfrmSelecao hub(nullptr, QLatin1Char('P'));
      // Set before the list is applied, so that the list opens with this option off. The handler
      // is called by hand to make the hub take up the new state at a known point.
      hub.popVerProdutos->setChecked(false);
      hub.popVerProdutosClick();
      hub.btnAplicarClick();
      // Marking works on the rows that are loaded, so it has to come after btnAplicarClick.
      hub.mnuSelecTodosClick();
      QList<qint64> notas;
      notas.reserve(kNotas);
      for (int l : hub.LinhasOperacao()) notas << hub.NuNotaDaLinha(l);
      const TCondicaoCodigos c =
          CondicaoListaCodigos(QStringLiteral("TGFITE.NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
      // The number of groups alone is a coarse check, as 99,001 codes also make 100 groups. The
      // record count beside it pins the list to exactly kNotas rows.
      if (c.Grupos != kNotas / 1000 || hub.queSel->RecordCount() != kNotas) state.SkipWithError("unexpected list");
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("Selecao ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    dm.reset();
  }
}

// The peer needs neither pricing module nor parameters, since it touches only TGFCAB. Its clock
// covers the query, the copying of the numbers and the same condition.
void BM_SelectSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    std::unique_ptr<BancoBench> banco;
    auto dm = std::make_unique<TDmTSI>();
    banco = std::make_unique<BancoBench>(engine, *dm);
    const auto inicio = std::chrono::steady_clock::now();
    {
      db::Query q(nullptr, &dm->dba);
      // Both conditions hold for every seeded order, so nothing is filtered out. All orders share
      // one date, which leaves NUNOTA to decide the order of the rows.
      q.SQL = {QStringLiteral("SELECT CAB.NUNOTA FROM TGFCAB CAB WHERE CAB.TIPMOV = 'P' AND CAB.PENDENTE = 'S' "
                              "ORDER BY CAB.DTNEG, CAB.NUNOTA")};
      q.Open();
      QList<qint64> notas;
      notas.reserve(kNotas);
      // Reads the rows by index, column 0 being the only one selected, without moving the query's
      // cursor.
      for (int i = 0; i < q.ModelRowCount(); ++i) notas << q.ValueAt(i, 0).toLongLong();
      const TCondicaoCodigos c =
          CondicaoListaCodigos(QStringLiteral("TGFITE.NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
      if (c.Grupos != kNotas / 1000) state.SkipWithError("unexpected list");
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("SELECT simples ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_Selecao", &BM_Selecao, "Selecao", "hub opened, all marked"},
                                  {"BM_SelectSimples", &BM_SelectSimples, "SELECT simples", "plain SELECT"},
                                  "notes/s");
}

// The renegotiation's two heavy steps: the candidates of one partner among
// 200,000 open titles (the filter's query read into rows), and a
// renegotiation of that partner's 200 titles into 24 instalments (valuation,
// plan and the one writing transaction under the titles' row locks).
//
//   ./dv_bench_renegociacao   (PostgreSQL as well when DV_TEST_PG names a
//                              server, as for the tests)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "finance/collection/renegociacao.h"
#include "platform/ui/Dialogs.h"

namespace {

// This also sizes BENCHN, from which both the partners and the titles are selected, so it must
// stay at 1,000 or more for the partner codes used below to exist.
constexpr int kTitulos = 200000;
// The INSERT, the check of the candidates and the count of titles after the renegotiation share
// this number, so the data and the expected results move together.
constexpr int kDoParceiro = 200;
constexpr int kParcelas = 24;

// Holds the temporary database of one iteration. The constructor creates it for the data module
// passed in and fills it through that module's connection, so each benchmark creates the module
// first and this object second.
class BancoReneg {
 public:
  BancoReneg(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_reneg")) {
    db::Connection& c = dm.dba;
    // The number table comes first because both INSERTs select from it: one row of BENCHN becomes
    // one title.
    bench::CriaTabelaNumeros(c, engine, kTitulos);
    // The partner codes must cover what the next statement computes: 2 + I % 999 runs from 2 to
    // 1000. Title 201 goes to partner 203, title 998 to partner 1000 and title 999 back to partner
    // 2.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) SELECT I, 'PARCEIRO' FROM BENCHN WHERE I <= 1000"));
    // Partner 1 holds titles 1 to 200; the others are spread over 999 partners.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
        " HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER)"
        " SELECT I, 1, I, 1, 'N', CASE WHEN I <= %1 THEN 1 ELSE 2 + I % 999 END, '2026-01-10', '2026-06-10',"
        " '2026-01-10 08:00:00', 50, 'VENDA', '1', 0, 0 FROM BENCHN")
                  .arg(kDoParceiro));
    // PostgreSQL has no statistics on freshly loaded tables until they are analysed, and the
    // planner would be choosing between index and full scan on guesses.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Sets nothing but the partner and leaves the other filter fields at their defaults. One benchmark
// times this call, the other uses it to prepare its input before the clock starts.
QList<renegociacao::TTitulo> Candidatos(TDmTSI& dm) {
  renegociacao::TFiltro f;
  f.Parceiro = QStringLiteral("1");
  return renegociacao::Le(dm.dba, renegociacao::MontaConsulta(f));
}

void BM_Candidatos(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoReneg>(engine, *dm);
    // Taken after the database is filled, so that the difference further down leaves out the
    // statements that loaded the data.
    const quint64 comandos = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    const int n = Candidatos(*dm).size();
    const auto fim = std::chrono::steady_clock::now();
    const QString rotulo = QStringLiteral("Candidatos ") + QLatin1String(bench::NomeMotor(engine));
    bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), n, "titulos/s");
    bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, n);
    // A wrong number of rows marks the run as failed, since its rate would describe a different
    // query result.
    if (n != kDoParceiro) state.SkipWithError("candidates not as expected");
    banco.reset();
    dm.reset();
  }
}

// Each iteration works on a newly filled database, because the renegotiation changes the titles
// and a second run over the same rows would not find the same candidates.
void BM_Renegociacao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoReneg>(engine, *dm);
    // Read before the counter and the clock, so the cost of the candidate query stays out of the
    // renegotiation's figures.
    const QList<renegociacao::TTitulo> escolhidos = Candidatos(*dm);
    const quint64 comandos = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    renegociacao::TCriacao r;
    r.Parametros = renegociacao::CarregaParametros(*dm);
    renegociacao::TOpcoes o;
    o.Parcelas = kParcelas;
    // The valuation day, 1 March 2026, lies before the due date of every seeded title, 10 June
    // 2026, so none of them is overdue.
    r.Avaliacao = renegociacao::Avalia(*dm, escolhidos, QDate(2026, 3, 1), o, r.Parametros, 0);
    // The number must be drawn before the plan is made: it goes into the context that MontaPlano
    // receives and, through r, into Cria.
    r.Renegociacao = renegociacao::NovoNumeroRenegociacao(*dm);
    renegociacao::TContexto ctx;
    ctx.Servidor = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    ctx.Renegociacao = r.Renegociacao;
    r.Novos = renegociacao::MontaPlano(r.Avaliacao, o, r.Parametros, ctx);
    // The callback answers true to whatever text it is given, so no question can hold up the run
    // or turn it down.
    const renegociacao::TResultado res = renegociacao::Cria(*dm, r, [](const QString&) { return true; });
    const auto fim = std::chrono::steady_clock::now();
    const QString rotulo = QStringLiteral("Renegociacao ") + QLatin1String(bench::NomeMotor(engine));
    bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), kDoParceiro, "titulos/s");
    bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, kDoParceiro);
    // Every title is seeded with RECDESP = 1, so a count of 200 at zero means that exactly the
    // chosen titles changed over. If the 24 new instalments were at zero as well, the count would
    // be 224 and the run would fail.
    if (res.Novos.size() != kParcelas ||
        bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0")) != kDoParceiro)
      state.SkipWithError("renegotiation not as expected");
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench candidatos{"BM_Candidatos", &BM_Candidatos, "Candidatos", "candidates"};
  const bench::LadoBench renegociacao{"BM_Renegociacao", &BM_Renegociacao, "Renegociacao", "renegotiation"};
  const auto motores = bench::ExecutaLados(argc, argv, {&candidatos, &renegociacao});
  if (!motores) return 1;
  for (db::Engine e : *motores)
    std::printf("%s: candidates %.0f titles/s, renegotiation of %d titles into %d instalments %.0f titles/s\n",
                bench::NomeMotor(e), bench::TaxaLado(candidatos, e), kDoParceiro, kParcelas,
                bench::TaxaLado(renegociacao, e));
  bench::ImprimeComandos();
  return 0;
}

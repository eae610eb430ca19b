// The collection's two long runs: late interest and fines over 50,000
// overdue titles (list read, calculation and the one writing transaction),
// and the formation of 20,000 titles of 1,000 partners into one duplicate
// each (its own transaction, its number claimed from the counter). Both
// report their progress; a run stopped halfway writes nothing (the interest
// write is undone; the formation is stopped before its first duplicate).
//
//   ./dv_bench_juros   (PostgreSQL as well when DV_TEST_PG names a server)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "finance/collection/formacaoDup.h"
#include "finance/collection/jurosMultas.h"
#include "finance/dmTGF.h"
#include "platform/ui/Dialogs.h"

namespace {

// Times late-interest calculation and duplicate formation over seeded titles, and checks the rows
// in the database after each. Both benchmarks first make a run that their progress callback stops,
// confirm that it left no trace, and only then time a full run on the same database. BancoJuros
// fills titles, partners and interest parameters for either size. Rates and statement counts are
// registered for each engine, and main prints them once both sides have run.
constexpr int kTitulosJuros = 50000;
constexpr int kTitulosDup = 20000;
// With 20,000 titles each partner gets 20 of them.
constexpr int kParceiros = 1000;

class BancoJuros {
 public:
  // titulos also sets the size of the number table from which the partners are taken, so it must
  // not be below kParceiros.
  BancoJuros(db::Engine engine, TDmTSI& dm, int titulos) : base_(engine, dm, QStringLiteral("bench_juros")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, titulos);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) SELECT I, 'PARCEIRO' FROM BENCHN WHERE I <= %1")
                  .arg(kParceiros));
    // Partner is 1 + I % 1000, so title 999 goes to partner 1000 and title 1000 to partner 1.
    // Interest and fine start at 0, which lets the checks below recognise rows that a run has
    // written.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV,"
        " VLRDESDOB, VLRJURO, VLRMULTA, CODMOEDA, CODTIPOPER, CODTIPOPERBAIXA, CODBCO, CODCTABCOINT, HISTORICO)"
        " SELECT I, 1, I, 1, 'N', 1 + I % %1, 0, '2026-01-10', '2026-02-10', '2026-01-10 08:00:00', 100, 0, 0, 0, 0, 0,"
        " 1, 1, 'VENDA' FROM BENCHN")
                  .arg(kParceiros));
    // These updates rely on the parameter rows being there already. With simple interest of 0.1 %
    // a day and a fine of 2 %, a title of 100 due on 2026-02-10 is 30 days late on 2026-03-12 and
    // owes 100 * 0.001 * 30 = 3 and 100 * 0.02 = 2.
    c.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'JUROSIMPLES' AND CODUSU = 0"));
    c.ExecSQL(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 0.1 WHERE CHAVE = 'TAXADIAATRASO' AND CODUSU = 0"));
    c.ExecSQL(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Rehearses a stopped write first, then times reading, calculating and writing together.
void BM_Juros(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    RegistraDmTGF();
    auto banco = std::make_unique<BancoJuros>(engine, *dm, kTitulosJuros);
    const QDate base(2026, 3, 12);
    const jurosMultas::TParametros p = jurosMultas::CarregaParametros(*dm);
    jurosMultas::TFiltro f;
    f.Ordem = QStringLiteral("NUFIN");
    QList<jurosMultas::TTitulo> lista = renegociacao::Le(dm->dba, jurosMultas::MontaLista(f));
    // A write stopped halfway leaves nothing behind.
    QList<jurosMultas::TTitulo> ensaio = lista;
    // Works on a copy, so lista stays as it was read.
    jurosMultas::Calcula(*dm, ensaio, base, p, {});
    bool parou = false;
    try {
      // The callback returns false once half is done, at 25,000 of 50,000 titles, and Grava
      // answers by throwing.
      jurosMultas::Grava(*dm, ensaio, base, p, [](int feito, int total) { return feito < total / 2; });
    } catch (const std::exception&) {
      parou = true;
    }
    // Both conditions count: the write must have reported the stop, and no title may have kept any
    // interest.
    if (!parou || bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0")) != 0)
      state.SkipWithError("stopped write left rows");
    // Taken after the rehearsal, so the difference computed later covers the timed run alone.
    const quint64 comandos = dm->dba.StatementCount();
    int marcos = 0;
    auto progresso = [&marcos](int feito, int total) {
      // Counts round ten thousands and the last title. The same callback serves Calcula and Grava,
      // so marcos adds up the marks of both.
      if (feito % 10000 == 0 || feito + 1 == total) ++marcos;
      return true;
    };
    const auto inicio = std::chrono::steady_clock::now();
    // Read again inside the timing, because reading the list is part of the run being measured.
    lista = renegociacao::Le(dm->dba, jurosMultas::MontaLista(f));
    jurosMultas::Calcula(*dm, lista, base, p, {}, nullptr, progresso);
    jurosMultas::Grava(*dm, lista, base, p, progresso);
    const auto fim = std::chrono::steady_clock::now();
    const QString rotulo = QStringLiteral("Juros ") + QLatin1String(bench::NomeMotor(engine));
    bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), lista.size(), "titulos/s");
    bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, lista.size());
    // Every title must carry exactly the 3 of interest and 2 of fine worked out from the
    // parameters, and the progress callback must have been reached.
    if (lista.size() != kTitulosJuros || marcos == 0 ||
        bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO = 3 AND VLRMULTA = 2")) != kTitulosJuros)
      state.SkipWithError("interest not as expected");
    // The database is released before the data module it was built on.
    banco.reset();
    dm.reset();
  }
}

// Only the formation itself is timed; reading and grouping the titles come before the clock.
void BM_Duplicatas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    RegistraDmTGF();
    auto banco = std::make_unique<BancoJuros>(engine, *dm, kTitulosDup);
    formacaoDup::TFiltro f;
    // The seeded due date, 2026-02-10, falls within these days, while the negotiation date in
    // January does not.
    f.Inicio = QDate(2026, 2, 1);
    f.Fim = QDate(2026, 2, 28);
    f.Agrupar = true;
    formacaoDup::TOpcoes o;
    o.Agrupar = true;
    // List and groups are constant, so the stopped run and the timed one work from the same input.
    const QList<formacaoDup::TTitulo> lista = renegociacao::Le(dm->dba, formacaoDup::MontaLista(f));
    const QList<formacaoDup::TGrupo> grupos = formacaoDup::Agrupa(lista, f, o, QDate(2026, 3, 12));
    // Stopped before its first duplicate: nothing formed.
    try {
      // Refuses at the first progress call. Whether this ends in an exception does not matter
      // here; the count below decides.
      formacaoDup::Forma(*dm, lista, grupos, o, [](int, int) { return false; });
    } catch (const std::exception&) {
    }
    if (bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMDUPL IS NOT NULL")) != 0)
      state.SkipWithError("stopped formation left rows");
    const quint64 comandos = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    const formacaoDup::TResultado r = formacaoDup::Forma(*dm, lista, grupos, o, [](int, int) { return true; });
    const auto fim = std::chrono::steady_clock::now();
    const QString rotulo = QStringLiteral("Duplicatas ") + QLatin1String(bench::NomeMotor(engine));
    // The rate counts titles, not duplicates: 20,000 titles go into 1,000 duplicates.
    bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), lista.size(), "titulos/s");
    bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, lista.size());
    // One duplicate for each partner, and no title left without a number.
    if (r.Duplicatas.size() != kParceiros ||
        bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMDUPL IS NULL")) != 0)
      state.SkipWithError("formation not as expected");
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench juros{"BM_Juros", &BM_Juros, "Juros", "interest"};
  const bench::LadoBench duplicatas{"BM_Duplicatas", &BM_Duplicatas, "Duplicatas", "duplicates"};
  // Runs both sides for the engines in use; a false result ends the program with code 1 before
  // anything is printed.
  const auto motores = bench::ExecutaLados(argc, argv, {&juros, &duplicatas});
  if (!motores) return 1;
  for (db::Engine e : *motores)
    std::printf("%s: interest over %d titles %.0f titles/s, duplicates of %d titles %.0f titles/s\n", bench::NomeMotor(e),
                kTitulosJuros, bench::TaxaLado(juros, e), kTitulosDup, bench::TaxaLado(duplicatas, e));
  // Prints the statement counts gathered through RegistraComandos, after the rates.
  bench::ImprimeComandos();
  return 0;
}

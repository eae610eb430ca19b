// Titles per second of the automatic write-off: 5,000 open payables listed
// by their numbers and written off grouped (one net bank movement, one
// transaction) and separately (a movement and a transaction per title),
// beside a plain loop that writes the same titles off with one prepared
// UPDATE per title in one transaction.
//
//   ./dv_bench_baixa_automatica   (PostgreSQL as well when DV_TEST_PG names
//                                  a server, as for the tests)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixaAutMotor.h"
#include "platform/ui/Dialogs.h"

namespace {

// Each side builds a fresh database of this many open titles, times only its own work and then
// checks the rows it left. The same constant sizes the number table, fills the list and the loop,
// divides the statement counts and is the total the check expects, so the sides stay comparable
// when it changes.
constexpr int kTitulos = 5000;

class BancoBaixa {
 public:
  // base_ is made before the body runs, so the statements below already have the database to write
  // into.
  BancoBaixa(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_bxa")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kTitulos);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, :DH, 'R', 'REC', 'S')"), dh);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, :DH, 'G', 'PAG', 'S')"), dh);
    c.ExecSQL(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA) VALUES (1, 1, 'CAIXA', 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'FORNECEDOR')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA)"
                             " SELECT I, 1, 5, -1, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', 10, I FROM BENCHN"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// The 10 repeats the VLRDESDOB of the inserted titles; change both together. One title left open
// gives 4999 and fails the run.
bool TodosBaixados(TDmTSI& dm) {
  return bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL AND VLRBAIXA = 10")) == kTitulos;
}

void Roda(benchmark::State& state, db::Engine engine, bool separada, const char* nome) {
  ui::ScopedScript script;
  RegistraDmTGF();
  for (auto _ : state) {
    // Made anew per iteration because a write-off uses up the open titles; a second pass over the
    // same rows would have nothing left to do.
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBaixa>(engine, *dm);
    {
      baixaAut::TBaixaAut b(*dm);
      b.CodConta = 1;
      b.TopRec = 900;
      b.TopDesp = 901;
      b.Receitas = false;
      b.Separada = separada;
      b.PorLista = true;
      // The list is filled before the clock starts, so building it costs the engine nothing in the
      // result.
      for (int n = 1; n <= kTitulos; ++n) b.ListaNUFIN << n;
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      // Selection is timed along with the write-off, whereas the plain loop already knows its
      // title numbers.
      b.Seleciona();
      b.Baixa();
      const auto fim = std::chrono::steady_clock::now();
      const QString rotulo = QLatin1String(nome) + QLatin1Char(' ') + QLatin1String(bench::NomeMotor(engine));
      bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
      bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, kTitulos);
    }
    // Checked outside the timed part but before banco goes, while the rows can still be read.
    if (!TodosBaixados(*dm)) state.SkipWithError("titles not as expected");
    banco.reset();
    dm.reset();
  }
}

void BM_Agrupada(benchmark::State& state, db::Engine engine) { Roda(state, engine, false, "Agrupada"); }
void BM_Separada(benchmark::State& state, db::Engine engine) { Roda(state, engine, true, "Separada"); }

void BM_UpdateDireto(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBaixa>(engine, *dm);
    {
      // The inner block ends the query's life before the database is taken down; a QSqlQuery
      // should not outlive its connection.
      QSqlQuery upd(dm->dba.Handle());
      // NUBCO is a fixed 1 and no bank movement is inserted, so this side measures the title
      // updates alone.
      upd.prepare(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = ?, VLRBAIXA = VLRDESDOB, CODTIPOPERBAIXA = 901, NUBCO = 1"
                                 " WHERE NUFIN = ? AND DHBAIXA IS NULL"));
      const QDateTime hoje(QDate::currentDate(), QTime(0, 0));
      const auto inicio = std::chrono::steady_clock::now();
      // Opened once around the loop: 5,000 updates share one commit.
      const db::TransactionTicket t = dm->dba.StartTransaction();
      for (int n = 1; n <= kTitulos; ++n) {
        upd.bindValue(0, hoje);
        upd.bindValue(1, n);
        upd.exec();
      }
      dm->dba.Commit(t);
      const auto fim = std::chrono::steady_clock::now();
      const QString rotulo = QStringLiteral("Update ") + QLatin1String(bench::NomeMotor(engine));
      bench::Registra(state, rotulo, std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
      // The updates run on the QSqlQuery, not through dm->dba, so the count is given by hand:
      // 5,000 updates plus begin and commit, 5,002 in all or about 1.0004 per title.
      bench::RegistraComandos(state, rotulo, static_cast<quint64>(kTitulos) + 2, kTitulos);
    }
    if (!TodosBaixados(*dm)) state.SkipWithError("titles not as expected");
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench agrupada{"BM_Agrupada", &BM_Agrupada, "Agrupada", "grouped run"};
  const bench::LadoBench separada{"BM_Separada", &BM_Separada, "Separada", "separate run"};
  const bench::LadoBench direto{"BM_UpdateDireto", &BM_UpdateDireto, "Update", "plain UPDATE loop"};
  const auto motores = bench::ExecutaLados(argc, argv, {&agrupada, &separada, &direto});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double a = bench::TaxaLado(agrupada, e), s = bench::TaxaLado(separada, e), d = bench::TaxaLado(direto, e);
    // A side without a rate leaves the engine's line out, which also keeps d from being a zero
    // divisor. Ratios are against the plain loop: 20,000 beside 40,000 titles/s prints 0.50.
    if (a > 0 && s > 0 && d > 0)
      std::printf("%s: grouped %.0f titles/s (ratio %.2f), separate %.0f titles/s (ratio %.2f), plain UPDATE loop %.0f titles/s\n",
                  bench::NomeMotor(e), a, a / d, s, s / d, d);
  }
  bench::ImprimeComandos();
  return 0;
}

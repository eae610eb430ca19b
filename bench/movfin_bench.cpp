// Titles per second listed by the financial movement window: 50,000 titles
// of 100 partners read by "A&plicar" (the window's filter part, its bound
// values and its column rules, every row walked as the grid would), beside a
// plain SELECT of the same rows and columns read value by value.
//
//   ./dv_bench_movfin   (PostgreSQL as well when DV_TEST_PG names a server,
//                        as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "finance/titles/frmMovFinFilho.h"
#include "platform/ui/Dialogs.h"

namespace {

// The one size both sides share: it sets how many titles are seeded, what the rates are worked out
// over and the row count each side is checked against.
constexpr int kTitulos = 50000;

class BancoMovFin {
 public:
  BancoMovFin(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_movfin")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kTitulos);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) SELECT I, 'PARCEIRO', 'S' FROM BENCHN WHERE I <= 100"));
    // I % 100 runs from 0 to 99, so 1 + I % 100 stays within the partners 1 to 100 inserted above:
    // title 99 goes to partner 100, title 100 to partner 1, 500 titles to each. The inner join of
    // the plain SELECT therefore loses no title.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV,"
                             " VLRDESDOB, CODTIPOPER) SELECT I, 1, CASE WHEN I % 2 = 0 THEN 1 ELSE -1 END, 'N', 'F',"
                             " 1 + I % 100, :DT, :DT, :DH, 100 + I % 7, 0 FROM BENCHN"),
              {{QStringLiteral("DT"), {QDate(2026, 3, 1), db::FieldType::Date}},
               {QStringLiteral("DH"), {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), db::FieldType::DateTime}}});
    // Refreshes the planner's statistics after the bulk load, so that the timed queries are
    // planned for the real row counts.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Janela(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoMovFin>(engine, *dm);
    dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
    qint64 linhas = 0;
    {
      // The window lives in this inner block so that it is destroyed before the database and the
      // data module are reset below; j is only a reference into it.
      TfrmMovFin janela;
      TfrmMovFinFilho& j = *janela.Filho;
      // Taken after the window is built, so its opening statements stay out of the count; the
      // difference read below covers the click and the walk over the rows.
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      j.btnAplicarClick();
      db::DataSet& d = *j.dsetSingle;
      // As the grid paints it: every row's visible columns as text, read
      // without moving the current title.
      const int n = d.ModelRowCount();
      for (int r = 0; r < n; ++r) {
        for (int i = 0; i < d.FieldCount(); ++i)
          if (d.Fields(i).Visible) (void)d.TextAt(r, i, true);
        ++linhas;
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Janela ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
      bench::RegistraComandos(state, QStringLiteral("Janela ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kTitulos);
    }
    // The rate above is worked out over kTitulos, not over the rows walked, so a filter that hid
    // titles would give a false figure without this check.
    if (linhas != kTitulos) bench::Falha(state, QStringLiteral("%1 titles listed").arg(linhas));
    // Reverse order of creation: banco was built on *dm and has to go first.
    banco.reset();
    dm.reset();
  }
}

void BM_SelectDireto(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoMovFin>(engine, *dm);
    qint64 linhas = 0;
    {
      QSqlQuery q(dm->dba.Handle());
      // Set before the query runs, as Qt requires: rows are then read once, in order, and the
      // result need not be cached for moving back.
      q.setForwardOnly(true);
      const auto inicio = std::chrono::steady_clock::now();
      q.prepare(QStringLiteral("SELECT FIN.*, PAR.NOMEPARC AS NOMEPARCEIRO, PAR.CGC_CPF, PAR.TIPPESSOA, PAR.CODREG"
                               " FROM TGFFIN FIN, TGFPAR PAR WHERE FIN.CODPARC = PAR.CODPARC ORDER BY FIN.DTVENC"));
      // If the statement fails, next() returns false at once, linhas stays 0 and the check below
      // reports it.
      q.exec();
      while (q.next()) {
        const int n = q.record().count();
        for (int i = 0; i < n; ++i) (void)q.value(i).toString();
        ++linhas;
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Select ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
    }
    if (linhas != kTitulos) bench::Falha(state, QStringLiteral("%1 rows read").arg(linhas));
    banco.reset();
    dm.reset();
  }
}

}  // namespace

// The third text of each side is the same word that its function puts before the engine name when
// it records a result; change the two together.
int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_Janela", &BM_Janela, "Janela", "movement window"},
                                  {"BM_SelectDireto", &BM_SelectDireto, "Select", "plain SELECT"}, "titles/s");
}

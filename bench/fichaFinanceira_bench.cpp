// Titles per second of the partner card's financial sheet: a partner with
// 50,000 titles (receivables and payables, a third settled, many overdue)
// opened through the sheet's load (the titles list with its estimate of
// interest and fine, net value and discount per title, the footer sums, the
// receivable and payable summaries, the settled values and counts) and
// every row's colours worked out, beside a plain query reading the same rows
// and columns once.
//
//   ./dv_bench_ficha_financeira   (PostgreSQL as well when DV_TEST_PG names
//                                  a server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QSqlQuery>
#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/intervalos.h"
#include "bench/BancoBench.h"
#include "commercial/partners/frmFCFinanceiro.h"
#include "finance/dmTGF.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Also the count that both sides must return; a run that reads fewer or more titles is marked as
// failed.
constexpr int kTitulos = 50000;

class BancoFicha {
 public:
  BancoFicha(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_ficha")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kTitulos);
    // Existing rows are removed first so that the insert below cannot leave two values for a key.
    // JUROSIMPLES is not put back, so the sheet runs without that parameter.
    c.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE IN ('PERCMULTA', 'TAXADIAATRASO', 'JUROSIMPLES')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES ('PERCMULTA', 0, 'D', 2), "
                             "('TAXADIAATRASO', 0, 'D', 0.1)"));
    // The partner names itself in CODPARCMATRIZ, and the sheet is loaded with 5 for both of its
    // codes.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ, CLIENTE, FORNECEDOR) "
                             "VALUES (5, 'CLIENTE', 'CLIENTE SA', 5, 'S', 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (1, 'BOLETO')"));
    // Due dates spread over two years around 2026-06-30; every third title settled.
    const QList<QPair<QString, db::BoundValue>> p{
        {QStringLiteral("DT"), {QDate(2025, 7, 1), db::FieldType::Date}},
        {QStringLiteral("DH"), {QDateTime(QDate(2025, 7, 1), QTime(0, 0)), db::FieldType::DateTime}}};
    // The remainders vary the rows without random data. Title 904 gets RECDESP -1 (904 % 4 = 0), a
    // value of 100 + 4 = 104 and a discount of 1. Values run from 100 to 999 and discounts from 0
    // to 6, so a discount never exceeds its title.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, "
                             "DTVENC, DHMOV, VLRDESDOB, VLRDESC) SELECT I, 1, I, CASE WHEN I % 4 = 0 THEN -1 ELSE 1 END, "
                             "'N', 5, 1, :DT, :DT, :DH, 100 + I % 900, I % 7 FROM BENCHN"),
              p);
    // Adding days is written differently in the two engines: SQLite needs a text modifier,
    // PostgreSQL adds an integer to a date. Both add 0 to 729 days, so title 365 falls due on
    // 2026-07-01 and title 730 is back on 2025-07-01.
    if (engine == db::Engine::SQLite)
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DTVENC = DATE(DTVENC, '+' || (NUFIN % 730) || ' days')"));
    else
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DTVENC = DTVENC + (NUFIN % 730)"));
    // Settled in full, at the title's own value: 16,666 of the 50,000 titles.
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = DHMOV, VLRBAIXA = VLRDESDOB WHERE NUFIN % 3 = 0"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Times the sheet's load together with the colours of all its rows; creating the form and setting
// its filters stay outside the clock.
void BM_Ficha(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoFicha>(engine, *dm);
    RegistraDmTGF();
    {
      TfrmFCFinanceiro folha(nullptr);
      // Both kinds are switched on because the titles are a mix of pending and settled; with one
      // box alone the count at the end would not reach kTitulos.
      folha.chkPendentes->setChecked(true);
      folha.chkBaixados->setChecked(true);
      // The due dates span two years, so neither end of the range may cut any off.
      folha.gbVencimento->SetInicio(0);
      folha.gbVencimento->SetFim(0);
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      folha.CarregaFinanceiro(false, 5, 5);
      // Counting the rows with a font colour gives the loop a result, and DoNotOptimize below
      // keeps the compiler from dropping it.
      int pintadas = 0;
      for (int linha = 0; linha < folha.queFinan->ModelRowCount(); ++linha)
        pintadas += folha.CoresDaLinha(linha).Fonte != 0;
      const auto fim = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(pintadas);
      bench::Registra(state, QStringLiteral("Ficha ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
      // The divisor is 1, so the figure is the statements of one whole opening of the sheet, not
      // those per title.
      bench::RegistraComandos(state, QStringLiteral("Ficha ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, 1);
      if (folha.queFinan->RecordCount() != kTitulos) state.SkipWithError("titles not as expected");
    }
    // Undoes RegistraDmTGF once the form is gone and before the data module is destroyed.
    RegistraFabricaDmTGF(nullptr);
    banco.reset();
    dm.reset();
  }
}

void BM_Consulta(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoFicha>(engine, *dm);
    {
      // The inner block ends the query before its connection is taken down.
      QSqlQuery q(dm->dba.Handle());
      // Has to be set before exec. It lets Qt's driver skip caching rows for moving backwards,
      // which suits a single pass.
      q.setForwardOnly(true);
      const auto inicio = std::chrono::steady_clock::now();
      q.exec(QStringLiteral(
          "SELECT FIN.NUFIN, FIN.CODEMP, FIN.NUMNOTA, FIN.DESDOBRAMENTO, FIN.DTNEG, FIN.VLRDESDOB, FIN.DTVENC, "
          "FIN.DTVENCINIC, FIN.HISTORICO, FIN.CODNAT, FIN.CODTIPTIT, FIN.CODCENCUS, FIN.VLRBAIXA, FIN.VLRJURO, "
          "FIN.VLRMULTA, FIN.VLRDESC, FIN.PROVISAO, FIN.DHBAIXA, FIN.RECDESP, FIN.NURENEG, FIN.NUNOTA, FIN.CODUSUBAIXA "
          "FROM TGFFIN FIN INNER JOIN TGFPAR ON FIN.CODPARC = TGFPAR.CODPARC WHERE FIN.CODPARC = 5 "
          "ORDER BY FIN.DTNEG, FIN.NUFIN"));
      int n = 0;
      double soma = 0;
      while (q.next()) {
        // Column 5, counted from zero, is VLRDESDOB. Summing it makes the loop fetch a real value
        // from each row.
        soma += q.value(5).toDouble();
        ++n;
      }
      const auto fim = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(soma);
      bench::Registra(state, QStringLiteral("Consulta ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kTitulos, "titulos/s");
      if (n != kTitulos) state.SkipWithError("titles not as expected");
    }
    banco.reset();
    dm.reset();
  }
}

}  // namespace

// Pairs the sheet with the plain query as its baseline; both rates are in titles per second, so
// they compare directly.
int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_Ficha", &BM_Ficha, "Ficha", "financial sheet"},
                                  {"BM_Consulta", &BM_Consulta, "Consulta", "plain query"}, "titles/s");
}

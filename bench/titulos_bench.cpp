// Notes per second of the finance title generator: 2,000 open sales of
// 100.00, each given three titles (33.33 % at 30, 60 and 90 days) in a
// transaction of its own (the note's row lock, the checks, the three titles
// with their storing rules and numbers, the rounding on the last one),
// beside a plain loop that makes the same writes per note on statements
// prepared once (counter read and written, three inserts, one commit).
//
//   ./dv_bench_titulos   (PostgreSQL as well when DV_TEST_PG names a server,
//                         as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "pricing/paramComerciais.h"
#include "finance/dmGeraFin.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace {

// The numbers table, both timed loops, the reported rates and the final check all use this count,
// so a change here keeps them in step: 2,000 notes must leave 3 * 2,000 = 6,000 titles.
constexpr int kNotas = 2000;

// The constructor does all the work: base_ is initialised first, then the body writes the rows
// both sides start from. Each benchmark iteration builds a new one, because the titles of an
// earlier run would spoil the counts in TitulosConferem.
class BancoTitulos {
 public:
  BancoTitulos(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_tit")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kNotas);
    // DH must stay first in this list: statements that name only :DH are given dh.first(), and the
    // insert of the notes, which names :DH and :DT, is given the whole list.
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) "
                             "VALUES (100, :DH, 'V', 'VENDA', 'S', 1)"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, SUBTIPOVENDA) VALUES (5, :DH, 0)"), {dh.first()});
    // i = 1, 2, 3 gives terms of 30, 60 and 90 days. Three times 33.33 % of 100.00 is 99.99, so
    // the last title has to take the missing cent and become 33.34.
    for (int i = 1; i <= 3; ++i)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, PRAZO, PERCENTUAL) VALUES (5, %1, %2, 33.33)")
                    .arg(i)
                    .arg(30 * i));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')"));
    // The plain loop only updates this counter and never inserts it, so the row must exist
    // beforehand. Starting from ULTCOD 0, the first title there is numbered 1.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) "
                             "VALUES ('TGFFIN', 0, ' ', 0, 0, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, CODTIPVENDA, DHTIPVENDA, DTNEG, PENDENTE, VLRNOTA) SELECT I, 1, 100, :DH, 'V', "
                             "'A', 0, 5, 5, :DH, :DT, 'S', 100 FROM BENCHN"),
              dh);
    // PostgreSQL plans by table statistics, which the bulk load has just made stale. Refreshing
    // them here keeps that cost out of the timed part.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Three titles a note adding up to 100.00, every number once.
bool TitulosConferem(TDmTSI& dm) {
  // The grouped query cannot see a note without titles, so the total count is needed as well. A
  // note left at 99.99 differs by 0.01 and is caught, while the 0.001 margin lets floating-point
  // noise in the sum pass.
  return bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN")) == 3 * kNotas &&
         bench::Conta(dm, QStringLiteral("SELECT COUNT(DISTINCT NUFIN) FROM TGFFIN")) == 3 * kNotas &&
         bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM (SELECT NUNOTA FROM TGFFIN GROUP BY NUNOTA "
                                         "HAVING ABS(SUM(VLRDESDOB) - 100) > 0.001) X")) == 0;
}

// Only the span between the two clock readings is handed to Registra; building the database,
// loading parameters and checking the titles stay outside it.
void BM_Gerador(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoTitulos>(engine, *dm);
    CarregarParamComerciais(true);
    {
      TDMGeraFinFinanceiro gera;
      // The counter has already run through the fixture's statements, so the difference from this
      // reading is what belongs to the notes.
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      for (qint64 n = 1; n <= kNotas; ++n) {
        // Opened and committed inside the loop, so each note pays for its own commit, as in the
        // plain loop.
        db::Transaction t(dm->dba);
        gera.GeraFinanceiro(n, 1, 0, QStringLiteral("N"));
        t.Commit();
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Gerador ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
      bench::RegistraComandos(state, QStringLiteral("Gerador ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kNotas);
    }
    // The check runs after the clock has stopped, and a mismatch marks the run as an error so that
    // a rate from wrong titles does not pass as a result.
    if (!TitulosConferem(*dm)) state.SkipWithError("titles not as expected");
    // The fixture was built on dm, so it is released while dm still exists.
    banco.reset();
    dm.reset();
  }
}

// Starts from the same fixture and must pass the same check as the generator, which is what makes
// the two rates comparable.
void BM_InsercoesDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoTitulos>(engine, *dm);
    {
      QSqlDatabase& h = dm->dba.Handle();
      // The queries live in this inner block so that they are gone before the database behind
      // their handle is released.
      QSqlQuery numero(h), contador(h), titulo(h);
      // The text of the row lock depends on the engine, so the dialect supplies it as a suffix to
      // the select.
      numero.prepare(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFFIN' AND CODEMP = 0") +
                     dm->dba.GetDialect().RowLockSql());
      contador.prepare(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ? WHERE ARQUIVO = 'TGFFIN' AND CODEMP = 0"));
      // The nine placeholders are bound by position, 0 to 8, in the order of the columns that are
      // not constants; adding a column in the middle shifts every bindValue after it.
      titulo.prepare(QStringLiteral(
          "INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, RECDESP, PROVISAO, ORIGEM, DESDOBRAMENTO, SEQUENCIA, "
          "DTNEG, DTVENC, DTVENCINIC, DHMOV, VLRDESDOB, CODTIPOPER) VALUES (?, ?, 1, 5, 0, 'N', 'E', ?, ?, ?, ?, ?, ?, ?, 100)"));
      const QDate dtNeg(2026, 12, 1);
      const auto inicio = std::chrono::steady_clock::now();
      for (qint64 n = 1; n <= kNotas; ++n) {
        const db::TransactionTicket t = dm->dba.StartTransaction();
        for (int k = 1; k <= 3; ++k) {
          numero.exec();
          // The number is read again for each title, so it follows the update made by the title
          // before. finish() releases the result set before the same row is updated and the query
          // is run again.
          const qint64 ult = numero.next() ? numero.value(0).toLongLong() : 0;
          numero.finish();
          contador.bindValue(0, ult + 1);
          contador.exec();
          // With 1 December 2026 as the base, the due dates are 31 December, 30 January and 1
          // March.
          const QDate venc = dtNeg.addDays(30 * k);
          titulo.bindValue(0, ult + 1);
          titulo.bindValue(1, n);
          titulo.bindValue(2, QString::number(k));
          titulo.bindValue(3, k);
          titulo.bindValue(4, dtNeg);
          titulo.bindValue(5, venc);
          titulo.bindValue(6, venc);
          titulo.bindValue(7, QDateTime(dtNeg, QTime(0, 0)));
          // The last title carries the rounding: 33.33 + 33.33 + 33.34 = 100.00, as
          // TitulosConferem requires.
          titulo.bindValue(8, k < 3 ? 33.33 : 33.34);
          titulo.exec();
        }
        dm->dba.Commit(t);
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Insercoes ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
      // Per note: three counters read and written, three inserts, begin and commit.
      bench::RegistraComandos(state, QStringLiteral("Insercoes ") + bench::NomeMotor(engine),
                              static_cast<quint64>(kNotas) * 11, kNotas);
    }
    if (!TitulosConferem(*dm)) state.SkipWithError("titles not as expected");
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The third string of each side repeats the prefix its function passes to Registra before the
  // engine name; change them together.
  return bench::ExecutaComparacao(argc, argv, {"BM_Gerador", &BM_Gerador, "Gerador", "title generator"},
                                  {"BM_InsercoesDiretas", &BM_InsercoesDiretas, "Insercoes", "plain inserts"}, "notes/s");
}

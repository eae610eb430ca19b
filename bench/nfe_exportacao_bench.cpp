// The export of 5,000 stored NF-e documents (one month, a processed note of
// about 6 kB each) to a folder: files per second through the export, beside
// one plain query and one file written per note.
//
//   ./dv_bench_nfe_exportacao  (PostgreSQL as well when DV_TEST_PG names a
//                               server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "bench/BancoBench.h"
#include "fiscal/nfe/exportacaoNFe.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Also the top of BENCHN, so notes are numbered 1 to 5000.
constexpr int kNotas = 5000;

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_nfe_exportacao")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    const db::BoundValue dt{QDate(2026, 12, 10), db::FieldType::Date};
    // The key is 25 fixed digits, the note number padded to 9 and 10 fixed digits, 44 in all. For
    // I = 42, '000000000' || '42' has 11 characters, and taking 9 from position 3 gives 000000042.
    // Each note so has its own key, which the plain loop needs for its file names.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, STATUSNFE, CHAVENFE) SELECT I, 1, 30, :DH, "
                             "'V', 'L', I, '1', 0, :DT, 'N', 100, 'A', '4326121122233300018155001' || "
                             "SUBSTR('000000000' || CAST(I AS VARCHAR(9)), LENGTH(CAST(I AS VARCHAR(9))) + 1, 9) || "
                             "'1000000078' FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), dt}});
    // 9 + 6000 + 10 = 6019 characters, all ASCII, so the file has as many bytes in UTF-8.
    const QString documento = QStringLiteral("<nfeProc>") + QString(6000, QLatin1Char('x')) + QStringLiteral("</nfeProc>");
    // The text is bound once and stored for every header; number and key are copied from TGFCAB,
    // so the two tables agree on them.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNFE (NUNOTA, CHAVENFE, XMLENVCLI) SELECT NUNOTA, CHAVENFE, :X FROM TGFCAB"),
              {{QStringLiteral("X"), conv::Txt(documento)}});
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Exportacao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    // A new folder for each pass, so files are created and not overwritten. Declared last, it is
    // removed first, with its files, after the clock has stopped; then banco goes, then dm.
    QTemporaryDir pasta;
    nfeexporta::TFiltro f;
    // First and last day of the month that holds the seeded DTNEG, 10 December; moving either date
    // must keep all notes inside the range.
    f.Inicio = QDate(2026, 12, 1);
    f.Fim = QDate(2026, 12, 31);
    const auto inicio = std::chrono::steady_clock::now();
    // The callback ignores its two numbers and returns true on every call.
    const nfeexporta::TResultado r = nfeexporta::Exporta(*dm, f, pasta.path(), [](int, int) { return true; });
    const auto fim = std::chrono::steady_clock::now();
    // The rate is worked out over kNotas, so an export that wrote fewer files must not count as a
    // result.
    if (r.Arquivos.size() != kNotas) bench::Falha(state, QStringLiteral("%1 files").arg(r.Arquivos.size()));
    bench::Registra(state, QStringLiteral("Exportação ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "arquivos/s");
  }
}

void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    QTemporaryDir pasta;
    const QDir d(pasta.path());
    int n = 0;
    const auto inicio = std::chrono::steady_clock::now();
    {
      // The query is closed and destroyed at the end of this block, before the second clock
      // reading, so its clean-up is timed too.
      db::Query q(nullptr, &dm->dba);
      // No date condition is needed: the table holds only the seeded month.
      q.SQL = {QStringLiteral("SELECT NFE.CHAVENFE, NFE.XMLENVCLI FROM TGFNFE NFE ORDER BY NFE.NUNOTA")};
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        // f is local to one turn of the loop; its destructor flushes and closes the file before
        // the next row, which keeps the writing inside the measured time and a single file open.
        QFile f(d.filePath(q.FieldByName(QStringLiteral("CHAVENFE")).AsString() + QStringLiteral("-nfe.xml")));
        if (f.open(QIODevice::WriteOnly)) f.write(q.FieldByName(QStringLiteral("XMLENVCLI")).AsString().toUtf8());
        ++n;
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("Laço simples ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), n, "arquivos/s");
  }
}

}  // namespace

// Each function builds its own database, so the two sides share no rows or files and can run in
// either order.
int main(int argc, char** argv) {
  return bench::ExecutaComparacao(
      argc, argv, {"BM_Exportacao", &BM_Exportacao, "Exportação", "export"},
      {"BM_LacoSimples", &BM_LacoSimples, "Laço simples", "one query and a file per note"}, "files/s");
}

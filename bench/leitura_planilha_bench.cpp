// Cost per cell of reading a workbook, by producer: a sheet of 10,000 and
// one of 65,535 rows x 4 columns (column C empty on every other row) saved
// by python3-xlwt, LibreOffice and Gnumeric (BIFF8 and Excel 95), read
// through the cell look-up as the spreadsheet import reads it (every column
// of every row, once the file is open) and through the file object (opening
// the file into the whole workbook model).
// The workbooks are made at start into a temporary folder by
// tests/fixtures/produtores/make_fixtures.py; a producer whose program is
// not installed is skipped with a message. An Excel 95 sheet holds at most
// 16,384 rows: Gnumeric's Excel 95 file of the large sheet is read for those.
//
//   ./dv_bench_leitura_planilha
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "platform/xlsread/XLSRead.h"

namespace {

const int kSizes[] = {10000, 65535};
constexpr int kColumns = 4;
constexpr int kExcel95Rows = 16384;
// Runs of each reader, producer and size: the same count for both sizes, so
// that the fastest of them is taken from as many tries on a busy machine.
constexpr int kRuns = 20;

struct Workbook {
  QString producer;
  int size;  // the sheet made: 10,000 or 65,535 rows
  int rows;  // the rows the file holds
  QString path;
};

struct Measure {
  int rows = 0;
  double ns = 0;  // per cell, fastest run
};

// By (reader, producer, size).
std::map<std::tuple<QString, QString, int>, Measure> g_perCell;

void Keep(const QString& reader, const Workbook& w, double seconds) {
  const double ns = seconds * 1e9 / (static_cast<double>(w.rows) * kColumns);
  Measure& best = g_perCell[{reader, w.producer, w.size}];
  best.rows = w.rows;
  if (best.ns == 0 || ns < best.ns) best.ns = ns;
}

void PerCell(benchmark::State& state, const Workbook& w) {
  state.counters["per_cell"] =
      benchmark::Counter(static_cast<double>(w.rows) * kColumns,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads every column of every row, as the import does, from the first
// look-up on (which finds the sheet's rows); opening the file, a copy of the
// workbook stream into memory, is not counted.
void BM_ReadRow(benchmark::State& state, Workbook w) {
  qint64 found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    xlsread::TXLSRead xls;
    xls.FileName = w.path;
    xls.Open();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int row = 0; row < w.rows; ++row)
      for (int col = 0; col < kColumns; ++col) {
        QVariant value;
        if (xls.ReadRow(0, col, value, row)) ++found;
      }
    Keep(QStringLiteral("ReadRow"), w, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    xls.Close();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(found);
  PerCell(state, w);
}

// Opens the whole workbook into the model.
void BM_TXLSFile(benchmark::State& state, Workbook w) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    xls::TXLSFile file;
    file.Open(w.path);
    benchmark::DoNotOptimize(file.Workbook().Sheets().GetItem(0)->Cells().Count());
    Keep(QStringLiteral("TXLSFile"), w, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  PerCell(state, w);
}

QString Script() {
  return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(
      QStringLiteral("../tests/fixtures/produtores/make_fixtures.py"));
}

// Makes the workbooks of one size; the script tells what it skipped.
std::vector<Workbook> Make(const QString& folder, int rows) {
  QDir().mkpath(folder);
  QProcess script;
  script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  script.start(QStringLiteral("/usr/bin/python3"), {Script(), QString::number(rows), folder});
  if (!script.waitForFinished(15 * 60 * 1000) || script.exitCode() != 0)
    std::fprintf(stderr, "making the workbooks of %d rows failed\n", rows);
  std::vector<Workbook> made;
  const std::pair<const char*, const char*> producers[] = {{"python3-xlwt", "xlwt.xls"},
                                                           {"LibreOffice", "libreoffice.xls"},
                                                           {"Gnumeric BIFF8", "gnumeric8.xls"},
                                                           {"Gnumeric Excel 95", "gnumeric7.xls"}};
  for (const auto& [producer, file] : producers) {
    const QString path = QDir(folder).filePath(QLatin1String(file));
    const bool excel95 = QLatin1String(file) == QLatin1String("gnumeric7.xls");
    if (QFile::exists(path)) made.push_back({QLatin1String(producer), rows, excel95 ? std::min(rows, kExcel95Rows) : rows, path});
  }
  return made;
}

void PrintSummary() {
  std::printf("\nCost per cell (ns, fastest of 20 runs), sheets of 4 columns, by producer:\n");
  std::printf("%-18s %-9s %8s %10s %8s %10s %7s\n", "producer", "reader", "rows", "ns/cell", "rows", "ns/cell",
              "ratio");
  std::map<QString, bool> producers;
  for (const auto& [key, measure] : g_perCell) producers[std::get<1>(key)] = true;
  bool flat = true;
  for (const auto& [producer, _] : producers)
    for (const QString reader : {QStringLiteral("ReadRow"), QStringLiteral("TXLSFile")}) {
      const auto small = g_perCell.find({reader, producer, kSizes[0]});
      const auto large = g_perCell.find({reader, producer, kSizes[1]});
      if (small == g_perCell.end() || large == g_perCell.end()) continue;
      const double ratio = large->second.ns / small->second.ns;
      if (reader == QLatin1String("ReadRow") && (ratio > 1.3 || ratio < 1 / 1.3)) flat = false;
      std::printf("%-18s %-9s %8d %10.1f %8d %10.1f %7.2f\n", producer.toUtf8().constData(),
                  reader.toUtf8().constData(), small->second.rows, small->second.ns, large->second.rows,
                  large->second.ns, ratio);
    }
  std::printf("ReadRow costs the same per cell at both sizes (within 30 %%) for every producer: %s\n",
              flat ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  // Memory freed by one run is kept for the next: otherwise the C library
  // hands large blocks (the workbook stream, the row index) back to the
  // system after each run and the next one pays for fresh pages again, more
  // or less depending on the machine's load, which hides the readers' own
  // cost.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir folder;
  std::vector<Workbook> workbooks;
  for (int rows : kSizes)
    for (const Workbook& w : Make(folder.filePath(QString::number(rows)), rows)) workbooks.push_back(w);
  if (workbooks.empty()) {
    std::fprintf(stderr, "no workbook could be made: nothing to measure\n");
    return 0;
  }
  // The two sizes of one producer run one after the other, so that both
  // meet the same machine; the look-ups all run before the file objects.
  std::stable_sort(workbooks.begin(), workbooks.end(),
                   [](const Workbook& a, const Workbook& b) { return a.producer < b.producer; });
  for (const Workbook& w : workbooks) {
    if (w.rows != w.size)
      std::fprintf(stderr, "%s: the sheet of %d rows holds %d (the format's limit)\n", w.producer.toUtf8().constData(),
                   w.size, w.rows);
    benchmark::RegisterBenchmark(("ReadRow/" + w.producer.toStdString() + "/" + std::to_string(w.rows)).c_str(),
                                 BM_ReadRow, w)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns);
  }
  for (const Workbook& w : workbooks) {
    // The file object reads Excel 97 workbooks only.
    if (w.path.endsWith(QLatin1String("gnumeric7.xls"))) continue;
    benchmark::RegisterBenchmark(("TXLSFile/" + w.producer.toStdString() + "/" + std::to_string(w.rows)).c_str(),
                                 BM_TXLSFile, w)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}

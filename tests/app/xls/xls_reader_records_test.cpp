// The workbook reader over workbooks built record by record: strings that
// run on in CONTINUE records, substreams, cell records, formulas, damaged
// extras that are skipped, and damaged streams that end quietly.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <random>

#include "tests/support/Fixtures.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "platform/os/DateTime.h"
#include "tests/app/xls/xls_reader_builder.h"

using namespace xls;
using namespace xlstest;

namespace {

QByteArray Sst(const QByteArray& strings) { return Rec(SST, L(9) + L(9) + strings); }
QByteArray LabelSst(quint16 row, quint16 col, quint32 index) { return Cell(LABELSST, row, col, 15, L(index)); }

// Tokens of formulas.
QByteArray RefA(quint16 row, quint8 col, quint8 flags = 0xC0) { return B(0x44) + W(row) + B(col) + B(flags); }
QByteArray Int(quint16 v) { return B(0x1E) + W(v); }

}  // namespace

TEST(XlsReaderRecords, SharedStringsAcrossContinueRecords) {
  const QByteArray globals =
      StandardXFs() +
      Sst(W(3) + B(0) + "abc" + W(5) + B(0) + "de") +
      // The second string goes on in UTF-16LE: what came before is widened.
      Rec(CONTINUE, B(1) + U16(QString::fromUtf8("fé€")) + W(3)) +
      // A string header that ends a record: its flags byte opens the next.
      Rec(CONTINUE, B(0) + "xyz" + W(2) + B(0x09) + W(1) + U16("ok") + W(0)) +
      // The formatting run of "ok" crosses over with no flags byte; then a
      // UTF-16LE part with a single odd byte left, passed over.
      Rec(CONTINUE, W(0) + W(2) + B(1) + B('z')) + Rec(CONTINUE, B(1) + U16("ab"));
  QByteArray cells;
  for (quint32 i = 0; i < 5; ++i) cells += LabelSst(static_cast<quint16>(i), 0, i);
  Opened o(Workbook({"S"}, globals, {cells}));
  const struct {
    QString text;
    quint16 kind;
  } expected[] = {{"abc", varString}, {QString::fromUtf8("defé€"), varOleStr}, {"xyz", varString},
                  {"ok", varOleStr}, {"ab", varOleStr}};
  for (int i = 0; i < 5; ++i) {
    TCell* c = o.Cell(0, i, 0);
    ASSERT_TRUE(c) << i;
    EXPECT_EQ(c->GetDisplayText(), expected[i].text) << i;
    EXPECT_EQ(c->Value().Kind(), expected[i].kind) << i;
  }
  // An index beyond the shared strings is the string list's error.
  EXPECT_EQ(MensagemDe([&] { Opened(Workbook({"S"}, Sst(W(1) + B(0) + "a"), {LabelSst(0, 0, 1)})); }),
            "List index (1) out of bounds");
}

TEST(XlsReaderRecords, ChartSheetsAndEmbeddedChartsKeepSheetIndexesAligned) {
  const QByteArray chart = Bof(0x20) + Rec(0x1002, QByteArray(16, '\0')) + Rec(SETUP, QByteArray(34, '\x11')) + Eof();
  const QByteArray globals = BoundSheet("A") + BoundSheet(QString::fromUtf8("Gráfico"), 0, 2) +
                             BoundSheet("Oculta", 1) + BoundSheet("MuitoOculta", 2) + BoundSheet("B");
  QByteArray stream = Bof(5) + globals + Eof();
  stream += Bof(0x10) + Number(0, 0, 1) + chart + Number(1, 0, 2) + Eof();  // a chart inside sheet A
  stream += chart;                                                           // the chart sheet
  stream += Bof(0x10) + Number(0, 0, 3) + Eof();
  stream += Bof(0x10) + Eof();
  stream += Bof(0x10) + Number(0, 0, 5) + Eof();
  Opened o(stream);
  ASSERT_EQ(o.file.Workbook().Sheets().Count(), 5);
  EXPECT_EQ(o.Sheet(0).Cells().Count(), 2);
  EXPECT_EQ(o.Sheet(1).Name(), QString::fromUtf8("Gráfico"));
  EXPECT_EQ(o.Sheet(1).Cells().Count(), 0);
  EXPECT_EQ(o.Cell(2, 0, 0)->GetDisplayText(), "3");
  EXPECT_EQ(o.Cell(4, 0, 0)->GetDisplayText(), "5");
  EXPECT_FALSE(o.Sheet(2).Visible);
  EXPECT_TRUE(o.Sheet(3).Visible);  // very hidden stays visible
  // The embedded chart's page setup does not reach sheet A.
  EXPECT_EQ(o.Sheet(0).PageSetup().ScalePercent, 100);

  EXPECT_EQ(MensagemDe([] { Opened(Workbook({"A", "A"}, {}, {{}, {}})); }), "Invalid or duplicated sheet name.");
}

TEST(XlsReaderRecords, CellRecords) {
  const QByteArray rk = Cell(MULRK, 0, 1, 15,
                             L(0x0032) + W(15) + L(0x134B) + W(15) + L(0x3FF80000) + W(15) + L(0x3FF80001) +
                                 W(4)) +
                        Rec(RK, W(1) + W(0) + W(15) + L(0xFFFFFFFE));
  const QByteArray sheet =
      rk + Rec(LABEL, W(2) + W(0) + W(15) + W(0)) +                                // an empty text
      Cell(BOOLERR, 3, 0, 15, B(1) + B(0)) + Cell(BOOLERR, 3, 1, 15, B(7) + B(1)) +  // true, #DIV/0!
      Cell(BLANK, 4, 0, 16, {}) + Cell(BLANK, 4, 1, 15, {}) +                        // formatted, plain
      Cell(MULBLANK, 5, 2, 16, W(15) + W(16) + W(4)) +
      Number(6, 0, 59, 17) + Number(6, 1, 59) + Number(6, 2, 1.5, 17);
  Opened o(Workbook({"S"}, StandardXFs({0x0A, 14}), {sheet}));  // XF 16 "0.00%", XF 17 a date
  const struct {
    int row, col;
    QString text;
  } texts[] = {{0, 1, "12"}, {0, 2, "12,34"}, {0, 3, "1,5"}, {0, 4, "0,015"}, {1, 0, "-1"},
               {2, 0, ""},  {3, 0, "TRUE"},  {6, 1, "59"}};
  for (const auto& t : texts) {
    TCell* c = o.Cell(0, t.row, t.col);
    ASSERT_TRUE(c) << t.row << "," << t.col;
    EXPECT_EQ(c->GetDisplayText(), t.text) << t.row << "," << t.col;
  }
  EXPECT_EQ(o.Cell(0, 2, 0)->Value().Kind(), varString);
  EXPECT_FALSE(o.Cell(0, 3, 1));  // an error value makes no cell
  EXPECT_TRUE(o.Cell(0, 4, 0));
  EXPECT_FALSE(o.Cell(0, 4, 1));
  EXPECT_TRUE(o.Cell(0, 5, 2));
  EXPECT_FALSE(o.Cell(0, 5, 3));
  EXPECT_TRUE(o.Cell(0, 5, 4));
  EXPECT_EQ(o.Cell(0, 6, 0)->Value().Kind(), varDate);
  EXPECT_EQ(o.Cell(0, 6, 0)->Value().AsDouble(), os::EncodeDate(1900, 2, 28));
  EXPECT_EQ(o.Cell(0, 6, 2)->Value().AsDouble(), os::EncodeDate(1900, 1, 1) + 0.5);

  TXLSReadOptions noBlanks;
  noBlanks.ReadBlankCells = false;
  Opened without(Workbook({"S"}, StandardXFs({0x0A, 14}), {sheet}), noBlanks);
  EXPECT_FALSE(without.Cell(0, 4, 0));

  EXPECT_EQ(MensagemDe([] { Opened(Workbook({"S"}, {}, {Number(0, 256, 1)})); }), "Invalid row or column number.");
  EXPECT_EQ(MensagemDe([] { Opened(Workbook({}, {}, {}) + Bof(0x10) + Number(0, 0, 1) + Eof()); }),
            "List index (0) out of bounds !");
}

TEST(XlsReaderRecords, FormulaResultsAndTexts) {
  const QByteArray a1plus5 = RefA(0, 0) + Int(5) + B(0x03);
  const QByteArray sheet =
      Number(0, 0, 10) +
      Formula(0, 1, D(15), a1plus5) +
      // A text result arrives in the STRING record, running on in a CONTINUE.
      Formula(1, 1, StringResult(), RefA(0, 0) + Int(5) + B(0x08)) + Rec(STRING, W(6) + B(0) + "abc") +
      Rec(CONTINUE, B(1) + U16(QString::fromUtf8("déf"))) +
      Formula(2, 1, QByteArray::fromHex("020007000000ffff"), RefA(0, 0) + Int(0) + B(0x06)) +
      Formula(3, 1, QByteArray::fromHex("010001000000ffff"), RefA(0, 0) + Int(5) + B(0x0D)) +
      // A shared formula: the first cell's record points at the block.
      Formula(4, 2, D(11), B(0x01) + W(4) + W(2), 0x0008) +
      Rec(SHRFMLA, W(4) + W(5) + B(2) + B(2) + B(0) + B(2) + W(11) +
                       B(0x2C) + W(0xFFFC) + B(0xFE) + B(0xC0) + B(0x2C) + W(0) + B(0xFF) + B(0xC0) + B(0x03)) +
      Formula(5, 2, D(12), B(0x01) + W(4) + W(2), 0x0008) +
      Formula(6, 1, D(-10), RefA(0, 0) + B(0x13));  // unary minus: not understood
  const QByteArray stream = Workbook({"S"}, StandardXFs(), {sheet});
  Opened o(stream);
  const struct {
    int row, col;
    QString formula, text;
  } cases[] = {
      {0, 1, "A1+5", "15"},
      {1, 1, "A1&5", QString::fromUtf8("abcdéf")},
      {2, 1, "A1/0", ""},
      {3, 1, "A1>5", "TRUE"},
      {4, 2, "A1+B5", "11"},
      {5, 2, "A2+B6", "12"},
      {6, 1, "", "-10"},
  };
  for (const auto& c : cases) {
    TCell* cell = o.Cell(0, c.row, c.col);
    ASSERT_TRUE(cell) << c.row;
    EXPECT_EQ(cell->GetFormula(), c.formula) << c.row;
    EXPECT_EQ(cell->GetDisplayText(), c.text) << c.row;
  }
  EXPECT_TRUE(o.Cell(0, 2, 1)->Value().IsEmpty());  // an error result: only the format and the formula

  TXLSReadOptions strict;
  strict.StrictFormulas = true;
  EXPECT_EQ(MensagemDe([&] { Opened(stream, strict); }), "Formula not recognized.");

  TXLSReadOptions noFormulas;
  noFormulas.ReadFormulas = false;
  Opened plain(stream, noFormulas);
  EXPECT_EQ(plain.Cell(0, 0, 1)->GetFormula(), "");
  EXPECT_EQ(plain.Cell(0, 1, 1)->GetDisplayText(), QString::fromUtf8("abcdéf"));
  EXPECT_EQ(plain.Cell(0, 5, 2)->GetDisplayText(), "12");
}

TEST(XlsReaderRecords, PasswordsAndEncryptionKinds) {
  Opened o(Workbook({"S"}, Rec(PASSWORD, W(0xCE4B)), {Rec(PASSWORD, W(0x1234))}));
  EXPECT_EQ(o.file.Workbook().PasswordHash, 0xCE4B);
  EXPECT_EQ(o.Sheet(0).PasswordHash, 0x1234);
  EXPECT_EQ(MensagemDe([] { Opened(Workbook({"S"}, Rec(FILEPASS, W(0) + W(0x1234) + W(0x5678)), {{}})); }),
            "Error: data is protected, and this encryption type not supported.");
  EXPECT_EQ(MensagemDe([] { Opened(Workbook({"S"}, Rec(FILEPASS, W(1) + W(2) + W(2) + QByteArray(200, 'x')), {{}})); }),
            "Error: strong encryption not supported.");
}

TEST(XlsReaderRecords, DamagedExtrasAreSkippedAndTheCellsStay) {
  const QByteArray globals =
      StandardXFs() +
      Rec(EXTERNSHEET, W(3) + W(0) + W(0) + W(0)) +                                  // shorter than its count
      Rec(EXTERNNAME, W(0) + W(0) + W(0) + B(1) + B(0) + "x") +                       // before any external book
      Rec(NAME, W(0) + B(0) + B(1) + W(7) + QByteArray(8, '\0') + B(0) + "N" + B(0x3A) + W(5) + W(0) + W(0));
  const QByteArray sheet =
      Number(0, 0, 1) + Rec(HLINK, QByteArray(20, '\0')) +                                // shorter than 32 bytes
      Rec(MSODRAWING, W(0x0000 | (202 << 4)) + W(0xF00A) + L(8) + L(1024) + L(0) +     // a comment shape
                          W(0) + W(0xF010) + L(18) + W(0)) +                            // an anchor cut short
      Rec(OBJ, W(0x15) + W(2) + W(0)) +                                                // common data too short
      Rec(NOTE, W(0) + W(0)) + Number(1, 0, 2) +
      Rec(MERGECELLS, W(2) + W(0) + W(1) + W(0) + W(1) + W(0) + W(0xFFFF) + W(0) + W(0xFF));
  const QByteArray stream = Workbook({"S", "T"}, globals, {sheet, Number(0, 0, 3)});
  Opened o(stream);
  EXPECT_EQ(o.file.Workbook().Sheets().Count(), 2);
  EXPECT_EQ(o.Cell(0, 1, 0)->GetDisplayText(), "2");
  EXPECT_EQ(o.Cell(1, 0, 0)->GetDisplayText(), "3");
  // The merged area over the whole sheet is left out; the small one stays.
  ASSERT_EQ(o.Sheet(0).Ranges().Count(), 1);
  EXPECT_EQ(o.Sheet(0).Cells().Count(), 4);
  EXPECT_EQ(o.file.SkippedRecords(), 8);

  // Without drawings none of their records is read, so none is skipped.
  TXLSReadOptions noDrawings;
  noDrawings.ReadDrawings = false;
  Opened light(stream, noDrawings);
  EXPECT_EQ(light.file.SkippedRecords(), 5);
}

TEST(XlsReaderRecords, DamagedStreamsEndQuietly) {
  // A workbook with most kinds of records; every cut and many random
  // changes of its stream must end (opened or with a message), quickly.
  QByteArray rich;
  {
    QFile f((dvtest::PastaFixtures() + QStringLiteral("/xls/mixed.xls")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::unique_ptr<TCFile> doc = TCFile::CreateFromBytes(f.readAll());
    TCFileStream* s = doc->Root()->FindStream("Workbook");
    rich.resize(s->Size());
    s->SetPosition(0);
    s->Read(rich.data(), static_cast<qint32>(rich.size()));
  }
  auto open = [](const QByteArray& stream) {
    TXLSFile file;
    try {
      file.OpenBytes(Compound(stream));
    } catch (const Exception&) {
    }
  };
  QElapsedTimer timer;
  timer.start();
  for (qsizetype cut = 0; cut < rich.size(); cut += 37) open(rich.left(cut));
  std::mt19937 random(20240314);
  for (int round = 0; round < 400; ++round) {
    QByteArray damaged = rich;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    open(damaged);
  }
  EXPECT_LT(timer.elapsed(), 60000);
}

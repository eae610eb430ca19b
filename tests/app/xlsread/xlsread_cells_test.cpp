// The cell look-up of the reader component: the same workbook written as
// BIFF8 and BIFF5 by two programs, the decoders, the hand-made shared
// string table and the look-up's own errors.
#include <QVariant>

#include <algorithm>

#include "tests/support/Fixtures.h"
#include "platform/xls/CFile.h"
#include "platform/xlsread/XLSRead.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

using namespace xlsread_test;
using xlsread::EXLSReadError;
using xlsread::TXLSCellValue;
using xlsread::TXLSRead;

namespace {

// Opens a file; the reader carries the properties every form sets.
std::unique_ptr<TXLSRead> Opened(const QString& path) {
  auto xls = std::make_unique<TXLSRead>();
  xls->FileName = path;
  xls->Open();
  return xls;
}

}  // namespace

class XlsReadCells : public ::testing::TestWithParam<const char*> {};

// The cells of sheet "Dados" as every copy gives them.
TEST_P(XlsReadCells, SameCellsInEveryCopy) {
  auto xls = Opened(Fixture(GetParam()));
  EXPECT_EQ(xls->SheetNames(), QStringList({"Dados", "Outra", "Terceira"}));
  struct Expected {
    int col, row;
    QVariant value;
    bool isDate;
  };
  const Expected cells[] = {
      {0, 0, QString("Código"), false},
      {1, 0, QString("Nome"), false},
      {5, 0, QString("Extra"), false},
      {0, 1, 1.0, false},
      {1, 1, QString("Item 1 ação"), false},
      {2, 1, 1.25, false},
      {3, 1, 40000.0, true},  // 6 July 2009: the serial number as stored
      {4, 1, QString("abc"), false},
      {4, 2, QString("TRUE"), false},
      {4, 3, QString("#DIV/0!"), false},
      {4, 4, QString("FALSE"), false},
      {4, 5, QString(""), false},
      {4, 6, 15.0, false},
      {5, 1, 5.0, false},
      {5, 2, 0.05, false},
      {5, 3, -7.0, false},
      {5, 4, 1234567.891, false},
      // 16-bit text keeps its characters.
      {5, 5, QString::fromUtf8("Ωmega € ação"), false},
      {5, 6, 0.0, false},
      {0, 40, 40.0, false},
      {2, 40, 50.0, false},
      {3, 40, 40039.0, true},
      {4, 40, 100.0, false},
  };
  // The Excel 95 copy marks code page 1200 and holds its texts outside
  // ASCII in UTF-16LE: they read the same as the BIFF8 copies.
  for (const Expected& e : cells) {
    SCOPED_TRACE(QString("col %1 row %2").arg(e.col).arg(e.row).toStdString());
    TXLSCellValue cell;
    ASSERT_TRUE(xls->ReadCell(0, e.col, e.row, cell));
    EXPECT_EQ(cell.Value.typeId(), e.value.typeId());
    if (e.value.typeId() == QMetaType::Double) EXPECT_DOUBLE_EQ(cell.Value.toDouble(), e.value.toDouble());
    else EXPECT_EQ(cell.Value.toString(), e.value.toString());
    EXPECT_EQ(cell.IsDate, e.isDate);
    QVariant plain;
    ASSERT_TRUE(xls->ReadRow(0, e.col, plain, e.row));
    EXPECT_EQ(plain, cell.Value);
  }
  // Other sheets, and what is not there.
  QVariant v = QStringLiteral("untouched");
  EXPECT_TRUE(xls->ReadRow(1, 1, v, 1));
  EXPECT_EQ(v, QVariant(42.0));
  EXPECT_TRUE(xls->ReadRow(2, 0, v, 0));
  EXPECT_EQ(v, QVariant(QString("t3")));
  v = QStringLiteral("untouched");
  EXPECT_FALSE(xls->ReadRow(0, 0, v, 41));  // below the last row
  EXPECT_FALSE(xls->ReadRow(0, 6, v, 1));   // right of the row's last cell
  EXPECT_FALSE(xls->ReadRow(0, 5, v, 7));   // a row without that column
  EXPECT_FALSE(xls->ReadRow(1, 0, v, 1));   // an empty cell of a present row
  EXPECT_EQ(v, QVariant(QString("untouched")));
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(3, 0, v, 0); }), "Can not find the sheet");
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(-1, 0, v, 0); }), "Can not find the sheet");
  // Look-ups stand alone: the first row again after the others.
  EXPECT_TRUE(xls->ReadRow(0, 1, v, 0));
  EXPECT_EQ(v, QVariant(QString("Nome")));
  xls->Close();
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), "File is not open");
}

INSTANTIATE_TEST_SUITE_P(Copies, XlsReadCells,
                         ::testing::Values("dados97.xls", "dados97_gnumeric.xls", "dados95_gnumeric.xls"),
                         [](const auto& info) {
                           QString name = QString::fromLatin1(info.param);
                           return name.left(name.indexOf('.')).toStdString();
                         });

TEST(XlsReadCellsVersions, StreamKindAndVersion) {
  EXPECT_EQ(Opened(Fixture("dados97.xls"))->Version(), 6);
  EXPECT_EQ(Opened(Fixture("dados95_gnumeric.xls"))->Version(), 5);
}

TEST(XlsReadDecode, RKNumbers) {
  struct Case {
    quint32 rk;
    double value;
  } const cases[] = {
      {22, 5},                      // integer 5
      {23, 0.05},                   // integer 5, divided by 100
      {0xFFFFFFFE, -1},             // integer -1
      {0x3FF00000, 1.0},            // the upper half of the double 1.0
      {0x3FF00001, 0.01},           // 1.0 / 100
      {0xC0240000, -10.0},          // the upper half of -10.0
      {static_cast<quint32>(536870911) << 2 | 2, 536870911},  // the largest integer
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TXLSRead::DecodeRK(c.rk), c.value) << c.rk;
}

TEST(XlsReadDecode, ErrorAndBooleanTexts) {
  const std::pair<int, const char*> codes[] = {{0, "#NULL!"}, {7, "#DIV/0!"}, {15, "#VALUE!"}, {23, "#REF!"},
                                               {29, "#NAME?"}, {36, "#NUM!"},  {42, "#N/A"},     {1, "#???"}};
  for (const auto& [code, text] : codes) EXPECT_EQ(TXLSRead::ErrorText(code), text);
  TXLSRead xls;
  EXPECT_EQ(xls.BoolText(2), "TRUE");
  EXPECT_EQ(xls.BoolText(0), "FALSE");
  xls.StrTRUE = "Sim";
  EXPECT_EQ(xls.BoolText(1), "Sim");
}

// Shared strings split across CONTINUE records: 8-bit then 16-bit, 16-bit
// then 8-bit, and a rich text over two CONTINUE records with its runs split.
TEST(XlsReadSst, StringsSplitAcrossContinueRecords) {
  auto xls = Opened(Fixture("sst_continue.xls"));
  const char* expected[] = {"abc", "Joao Ωmega ção", "Ωmega", "Rico texto"};
  for (int col = 0; col < 4; ++col) {
    QVariant v;
    ASSERT_TRUE(xls->ReadRow(0, col, v, 0)) << col;
    EXPECT_EQ(v.toString(), QString::fromUtf8(expected[col])) << col;
  }
}

TEST(XlsReadSst, DamagedTables) {
  TempFiles files;
  const QByteArray sheet = Rec(0x00FD, U16(0) + U16(0) + U16(15) + U32(0));
  struct Case {
    const char* name;
    QByteArray sst;  // the SST record and what follows it
    const char* message;
  } const cases[] = {
      {"short header", Rec(0x00FC, U32(1)), "SST Buffer owerflow (8)"},
      {"characters without CONTINUE", Rec(0x00FC, U32(1) + U32(1) + U16(5) + U8(0) + "ab"),
       "CONTINUE record missing"},
      {"bad continuation width",
       Rec(0x00FC, U32(1) + U32(1) + U16(5) + U8(0) + "ab") + Rec(0x003C, U8(7) + "cde"),
       "Unknown string [07] in SST"},
      {"phonetic text", Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(0x04) + U32(0) + "a"),
       "Unhandled string in SST [04]"},
      {"absurd count", Rec(0x00FC, U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U16(1) + U8(0) + "a"),
       "CONTINUE record missing"},
      {"runs past the table", Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(0x08) + U16(3) + "a" + U32(0)),
       "CONTINUE record missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto xls = Opened(files.Write(Compound(Workbook8({sheet}, c.sst))));
    QVariant v;
    EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), c.message);
    // The error comes again on the next look-up; nothing is half kept.
    EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), c.message);
  }
}

TEST(XlsReadOpen, Failures) {
  TempFiles files;
  TXLSRead xls;
  xls.FileName = "  ";
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), "Filename is missing");
  // A compound file without a workbook stream (a text document, say).
  xls.FileName = files.Write(Compound(QByteArray(600, 'x'), "WordDocument"), "doc.doc");
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), "File is not a Excel Workbook");
  xls.FileName = files.Write("Código;Nome\r\n1;a\r\n", "dados.csv");
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), "File is not a Excel file");
  // A BOF-like first record of an unknown version.
  xls.FileName = files.Write(Rec(0x0609, U16(0)), "v.xls");
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), "File is not a Excel file");
  xls.FileName = files.Write(QByteArray(), "empty.xls");
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), "File is not a Excel file");
  xls.FileName = files.Write(QByteArray(), "missing") + "/nothing.xls";
  EXPECT_EQ(MensagemDe([&] { xls.Open(); }), xls::ECFileError::MessageOf(3));
  EXPECT_FALSE(xls.Active());
  xls.Close();  // safe when nothing is open
}

// A workbook whose "Book" stream comes first is read as BIFF5 even when a
// "Workbook" stream follows.
TEST(XlsReadOpen, BookStreamIsBiff5) {
  TempFiles files;
  const QByteArray stream = Bof5(5) + Rec(0x0085, U32(0) + U8(0) + U8(0) + U8(1) + "A") + Eof();
  auto xls = Opened(files.Write(Compound(stream, "Book")));
  EXPECT_EQ(xls->Version(), 5);
  EXPECT_EQ(xls->SheetNames(), QStringList({"A"}));
}

TEST(XlsReadCellsLookup, SheetWithoutBofOrAfterTheStream) {
  TempFiles files;
  // The BOUNDSHEET points at a cell record instead of a BOF.
  QByteArray stream = Workbook8({Number(0, 0, 1)});
  const qsizetype at = stream.size() - Eof().size() - Number(0, 0, 1).size() - Bof8(0x10).size();
  ASSERT_EQ(stream.mid(at, 2), QByteArray::fromHex("0908"));
  stream[at] = 0x0A;  // the sheet's BOF becomes record 0x080A
  auto xls = Opened(files.Write(Compound(stream)));
  QVariant v;
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), "File has no data");
  // Globals that end without their EOF: the sheet is not found, no error.
  const QByteArray open = Bof8(5) + BoundSheet8(9999, "S");
  xls = Opened(files.Write(Compound(open)));
  v = QVariant();
  EXPECT_FALSE(xls->ReadRow(0, 0, v, 0));
  EXPECT_FALSE(v.isValid());
}

// Row blocks found through INDEX and DBCELL, and their damage.
TEST(XlsReadCellsLookup, IndexAndDbCell) {
  TempFiles files;
  // One sheet: BOF, INDEX, ROW 0, ROW 1, cells of row 0 and 1, DBCELL.
  auto build = [&](int dbCellMove, int rowRecordId, int indexRows) {
    const QByteArray row0 = Rec(rowRecordId, U16(0) + U16(0) + U16(2) + U16(0xFF) + QByteArray(8, 0));
    const QByteArray row1 = Rec(0x0208, U16(1) + U16(1) + U16(2) + U16(0xFF) + QByteArray(8, 0));
    const QByteArray cells0 = Number(0, 0, 10) + Number(0, 1, 11);
    const QByteArray cells1 = Number(1, 1, 21);
    // Index record size: 16 bytes of header and one DBCELL position.
    const QByteArray head = Bof8(5);
    const QByteArray bound = BoundSheet8(0, "S");
    const quint32 sheetAt = static_cast<quint32>(head.size() + bound.size() + 4);
    const quint32 indexAt = sheetAt + static_cast<quint32>(Bof8(0x10).size());
    const quint32 row0At = indexAt + 4 + 20;
    const quint32 dbCellAt = row0At + static_cast<quint32>(row0.size() + row1.size() + cells0.size() + cells1.size());
    const QByteArray index = Rec(0x020B, U32(0) + U32(0) + U32(indexRows) + U32(0) + U32(dbCellAt));
    const QByteArray dbCell = Rec(0x00D7, U32(dbCellAt - row0At + dbCellMove) + U16(static_cast<int>(row1.size())) +
                                              U16(static_cast<int>(cells0.size())));
    return head + BoundSheet8(sheetAt, "S") + Eof() + Bof8(0x10) + index + row0 + row1 + cells0 + cells1 + dbCell +
           Eof();
  };
  auto xls = Opened(files.Write(Compound(build(0, 0x0208, 2))));
  QVariant v;
  ASSERT_TRUE(xls->ReadRow(0, 1, v, 0));
  EXPECT_EQ(v.toDouble(), 11);
  ASSERT_TRUE(xls->ReadRow(0, 1, v, 1));
  EXPECT_EQ(v.toDouble(), 21);
  EXPECT_FALSE(xls->ReadRow(0, 0, v, 1));  // left of row 1's first column
  EXPECT_FALSE(xls->ReadRow(0, 0, v, 2));  // beyond the INDEX's rows

  xls = Opened(files.Write(Compound(build(0, 0x0208, 1))));
  EXPECT_FALSE(xls->ReadRow(0, 1, v, 1));  // the INDEX says one row only

  xls = Opened(files.Write(Compound(build(0, 0x0200, 2))));
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 1, v, 1); }), "ROW record is missing");

  xls = Opened(files.Write(Compound(build(4000000, 0x0208, 2))));
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 1, v, 1); }), "ROW record is missing");

  // An INDEX pointing at something else than a DBCELL.
  QByteArray stream = build(0, 0x0208, 2);
  const qsizetype dbCellAt = stream.size() - Eof().size() - 12;
  ASSERT_EQ(stream.mid(dbCellAt, 2), QByteArray::fromHex("d700"));
  stream[dbCellAt] = 0x55;
  xls = Opened(files.Write(Compound(stream)));
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 1, v, 1); }), "DBCELL record is missing");
}

// Single-sheet BIFF2 to BIFF4 files: a plain record stream, scanned.
TEST(XlsReadCellsLookup, PlainBiff2To4Files) {
  TempFiles files;
  struct Case {
    int bof;
    int version;
  } const cases[] = {{0x0009, 1}, {0x0209, 2}, {0x0409, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The cell sits among the first records, where the look-up must see it.
    const QByteArray stream = Rec(c.bof, U16(0x0002 + c.version) + U16(0x10)) + Number(0, 0, 7.5, 0) + RK(1, 0, 23, 0) +
                              Rec(0x0003, U16(2) + U16(0) + QByteArray(3, 0) + F64(3)) + Eof();
    auto xls = Opened(files.Write(stream));
    EXPECT_EQ(xls->Version(), c.version);
    EXPECT_TRUE(xls->SheetNames().isEmpty());
    QVariant v;
    ASSERT_TRUE(xls->ReadRow(5, 0, v, 0));  // one sheet: the index does not count
    EXPECT_EQ(v.toDouble(), 7.5);
    ASSERT_TRUE(xls->ReadRow(0, 0, v, 1));
    EXPECT_DOUBLE_EQ(v.toDouble(), 0.05);
    EXPECT_FALSE(xls->ReadRow(0, 0, v, 2));  // BIFF2 cells are not found
  }
}

// A plain BIFF8 record stream (outside a compound file) is read like the
// stream inside one.
TEST(XlsReadCellsLookup, PlainBiff8Stream) {
  TempFiles files;
  const QByteArray sst = Rec(0x00FC, U32(1) + U32(1) + U16(3) + U8(1) + QByteArray("\xA9\x03" "b\0c\0", 6));
  const QByteArray stream = Workbook8({Rec(0x00FD, U16(0) + U16(0) + U16(15) + U32(0))}, sst);
  auto xls = Opened(files.Write(stream));
  EXPECT_EQ(xls->Version(), 4);
  QVariant v;
  ASSERT_TRUE(xls->ReadRow(0, 0, v, 0));
  EXPECT_EQ(v.toString(), QString::fromUtf8("Ωbc"));
}

TEST(XlsReadCellsLookup, EncryptedWorkbook) {
  auto xls = Opened((dvtest::PastaFixtures() + QStringLiteral("/xls/rc4_user.xls")));
  QVariant v;
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), "Can not read, file is encrypted");
}

TEST(XlsReadCellsLookup, SharedStringIndexOutsideTheTable) {
  TempFiles files;
  const QByteArray sst = Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(0) + "a");
  auto xls = Opened(files.Write(Compound(Workbook8({Rec(0x00FD, U16(0) + U16(0) + U16(15) + U32(5))}, sst))));
  QVariant v;
  EXPECT_EQ(MensagemDe([&] { xls->ReadRow(0, 0, v, 0); }), "List index out of bounds (5)");
}

// A workbook written by python3-xlwt (see the fixtures of the workbook
// model): a third writer, with its stream padded by zero bytes.
TEST(XlsReadCellsVersions, WorkbookWrittenByXlwt) {
  auto xls = Opened((dvtest::PastaFixtures() + QStringLiteral("/xls/plain.xls")));
  EXPECT_EQ(xls->SheetNames(), QStringList({"Dados", "Outra"}));
  TXLSCellValue cell;
  ASSERT_TRUE(xls->ReadCell(0, 0, 0, cell));
  EXPECT_EQ(cell.Value, QVariant(QString("Código")));
  ASSERT_TRUE(xls->ReadCell(0, 2, 1, cell));
  EXPECT_EQ(cell.Value, QVariant(45293.0));  // 2 January 2024
  EXPECT_TRUE(cell.IsDate);
  ASSERT_TRUE(xls->ReadCell(0, 3, 40, cell));
  EXPECT_EQ(cell.Value, QVariant(0.4));
  EXPECT_FALSE(cell.IsDate);  // a percentage
  ASSERT_TRUE(xls->ReadCell(0, 4, 40, cell));
  EXPECT_EQ(cell.Value, QVariant(QString("Linha 40 ação")));
  ASSERT_TRUE(xls->ReadCell(1, 0, 0, cell));
  EXPECT_EQ(cell.Value, QVariant(QString("x")));
  QVariant v;
  EXPECT_FALSE(xls->ReadRow(0, 0, v, 41));
}

// One workbook saved by every producer at hand: python3-xlwt, LibreOffice,
// Gnumeric as BIFF8 (row blocks with INDEX and DBCELL, a blank row inside a
// block) and Gnumeric as Excel 95 (code page 1200). The cell look-up, the
// record pass and the file object give the same cells from each.
#include <QVariant>

#include <map>

#include "tests/support/Fixtures.h"
#include "platform/xls/CFile.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "platform/xlsread/XLSRead.h"
#include "app/ErroLeituraPlanilha.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

using namespace xlsread_test;
using xlsread::TXLSRead;

namespace {

QString Producer(const char* name) { return (dvtest::PastaFixtures() + QStringLiteral("/produtores/")) + QLatin1String(name); }

const QString kGreekCjk = QString::fromUtf8("Ωμέγα ☃ 漢字");
const QString kNotExcel97 = QStringLiteral("Stream not found: Workbook. File format is not Excel 97 or higher.");
constexpr int kRows = 41;  // rows 0 to 40 of sheet "Dados"

using Cells = std::map<std::pair<int, int>, QVariant>;  // (row, col): a double or a text

// The cells make_fixtures.py writes: a header, then an integer, a text with
// accents, a decimal on odd rows only and a text; row 6 blank; row 3 holds
// Greek, a symbol and CJK.
Cells Expected() {
  Cells cells;
  const char* headers[] = {"Código", "Nome", "Valor", "Texto"};
  for (int col = 0; col < 4; ++col) cells[{0, col}] = QString::fromUtf8(headers[col]);
  for (int i = 1; i < kRows; ++i) {
    if (i == 6) continue;
    cells[{i, 0}] = double(i);
    cells[{i, 1}] = QString::fromUtf8("Item %1 ação").arg(i);
    if (i % 2) cells[{i, 2}] = i * 1.5;
    cells[{i, 3}] = i == 3 ? kGreekCjk : QStringLiteral("Texto %1").arg(i);
  }
  return cells;
}

std::string Describe(const Cells& cells) {
  std::string out;
  for (const auto& [at, value] : cells)
    out += "(" + std::to_string(at.first) + "," + std::to_string(at.second) + ")=" +
           value.toString().toStdString() + " ";
  return out;
}

struct ProducerCase {
  const char* file;
  bool biff8;
};

const ProducerCase kProducers[] = {
    {"xlwt.xls", true}, {"libreoffice.xls", true}, {"gnumeric8.xls", true}, {"gnumeric7.xls", false}};

}  // namespace

class XlsReadProducers : public ::testing::TestWithParam<ProducerCase> {
 protected:
  QString Path() const { return Producer(GetParam().file); }
};

// Every cell of the sheet and every absent one around it, first from the
// top down and then, on a fresh reader, from the bottom up (the row blocks
// of a sheet with an INDEX are then found in the other order).
TEST_P(XlsReadProducers, CellLookUp) {
  const Cells expected = Expected();
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
    TXLSRead xls;
    xls.FileName = Path();
    xls.Open();
    EXPECT_EQ(xls.SheetNames(), QStringList({"Dados", QString::fromUtf8("Preços")}));
    Cells got;
    for (int n = 0; n < kRows + 2; ++n) {
      const int row = bottomUp ? kRows + 1 - n : n;
      for (int col = 0; col < 5; ++col) {
        QVariant v = QStringLiteral("untouched");
        // The blank row inside a row block is an absent row, not an error.
        if (xls.ReadRow(0, col, v, row)) got[{row, col}] = v;
        else EXPECT_EQ(v, QVariant(QStringLiteral("untouched")));
      }
    }
    EXPECT_EQ(got, expected) << Describe(got);
    QVariant v;
    ASSERT_TRUE(xls.ReadRow(1, 0, v, 0));
    EXPECT_EQ(v, QVariant(QStringLiteral("ok")));
  }
}

TEST_P(XlsReadProducers, RecordPass) {
  ui::ScopedScript script;
  TXLSRead xls;
  xls.FileName = Path();
  xls.ErrorLevel = xlsread::xelException;
  xls.OnError = PerguntaErroLeitura;
  Cells got;
  xls.OnNumberCell = [&](TXLSRead&, int col, int row, int, double value, bool) { got[{row, col}] = value; };
  xls.OnStringCell = [&](TXLSRead&, int col, int row, int, const QString& value, bool) { got[{row, col}] = value; };
  xls.Read();
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_EQ(got, Expected()) << Describe(got);
  ASSERT_EQ(xls.Sheets().size(), 2u);
  EXPECT_EQ(xls.Sheets()[1].Name, QString::fromUtf8("Preços"));
}

TEST_P(XlsReadProducers, FileObject) {
  xls::TXLSFile file;
  if (!GetParam().biff8) {
    // The file object reads Excel 97 workbooks only.
    EXPECT_EQ(MensagemDe([&] { file.Open(Path()); }), kNotExcel97);
    EXPECT_FALSE(file.Opened());
    return;
  }
  file.Open(Path());
  ASSERT_TRUE(file.Opened());
  ASSERT_EQ(file.Workbook().Sheets().Count(), 2);
  EXPECT_EQ(file.Workbook().Sheets().GetItem(1)->Name(), QString::fromUtf8("Preços"));
  xls::TCells& cells = file.Workbook().Sheets().GetItem(0)->Cells();
  Cells got;
  for (int i = 0; i < cells.Count(); ++i) {
    const xls::TCell* cell = cells.GetItem(i);
    const xls::TXLSVariant& v = cell->Value();
    if (v.IsEmpty()) continue;  // a formatted blank
    got[{cell->Row(), cell->Col()}] =
        v.Kind() == xls::varOleStr ? QVariant(v.Wide())
        : v.Kind() == xls::varString ? QVariant(xls::AnsiToWide(v.Ansi(), file.CodePage()))
                                     : QVariant(v.AsDouble());
  }
  EXPECT_EQ(got, Expected()) << Describe(got);
}

// The main form's typing of a sheet's columns reads two rows only and gives
// what the whole workbook model gives.
TEST_P(XlsReadProducers, SheetColumns) {
  if (!GetParam().biff8) {
    EXPECT_EQ(MensagemDe([&] { xls::ReadSheetColumns(Path(), 0); }), kNotExcel97);
    return;
  }
  const std::vector<xls::TSheetColumn> columns = xls::ReadSheetColumns(Path(), 0);
  ASSERT_EQ(columns.size(), 4u);
  const xls::TSheetColumnType types[] = {xls::TSheetColumnType::Integer, xls::TSheetColumnType::Text,
                                         xls::TSheetColumnType::Float, xls::TSheetColumnType::Text};
  xls::TXLSFile file;
  file.Open(Path());
  const std::vector<xls::TSheetColumn> whole = xls::SheetColumns(*file.Workbook().Sheets().GetItem(0));
  ASSERT_EQ(whole.size(), columns.size());
  const Cells expected = Expected();
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::pair<int, int> header(0, static_cast<int>(i));
    EXPECT_EQ(columns[i].Col, static_cast<int>(i));
    EXPECT_EQ(columns[i].Type, types[i]) << i;
    EXPECT_EQ(columns[i].Name, expected.at(header).toString());
    EXPECT_EQ(columns[i].Name, whole[i].Name);
    EXPECT_EQ(columns[i].Type, whole[i].Type);
  }
  EXPECT_TRUE(xls::ReadSheetColumns(Path(), 1).empty());  // "Preços": one row
  EXPECT_EQ(MensagemDe([&] { xls::ReadSheetColumns(Path(), 2); }), "List index (2) out of bounds !");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsReadProducers, ::testing::ValuesIn(kProducers), [](const auto& info) {
  QString name = QString::fromLatin1(info.param.file);
  return name.left(name.indexOf('.')).toStdString();
});

// Texts of an Excel 95 workbook by its code page: under 1200 a text with
// characters outside ASCII is UTF-16LE (its count in bytes) and an ASCII
// text stays 8-bit; under any other code page the bytes are Windows-1252.
TEST(XlsReadCodePage, Excel95Texts) {
  auto label = [](int row, const QByteArray& bytes) {
    return Rec(0x0204, U16(row) + U16(0) + U16(15) + U16(static_cast<int>(bytes.size())) + bytes);
  };
  auto utf16 = [](const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  };
  struct Case {
    const char* name;
    int codePage;
    QByteArray bytes;
    QString text;
  } const cases[] = {
      {"ASCII under 1200", 1200, "Nome", "Nome"},
      {"ASCII with a line break under 1200", 1200, "a\nbc", "a\nbc"},
      {"odd length under 1200", 1200, "Valor", "Valor"},
      {"accents under 1200", 1200, utf16(QString::fromUtf8("Código")), QString::fromUtf8("Código")},
      {"Greek, symbol and CJK under 1200", 1200, utf16(kGreekCjk), kGreekCjk},
      {"a first character with a zero low byte", 1200, utf16(QString::fromUtf8("一二")),
       QString::fromUtf8("一二")},
      {"Windows-1252", 1252, "a\xE7\xE3o \x80", QString::fromUtf8("ação €")},
  };
  ui::ScopedScript script;
  TempFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray sheetName = c.codePage == 1200 ? utf16(QString::fromUtf8("Preços")) : "Pre\xE7os";
    const QByteArray head = Bof5(5) + Rec(0x0042, U16(c.codePage));
    const QByteArray bound = Rec(0x0085, U32(0) + U8(0) + U8(0) + U8(static_cast<int>(sheetName.size())) + sheetName);
    const quint32 sheetAt = static_cast<quint32>(head.size() + bound.size() + Eof().size());
    const QByteArray stream = head + Rec(0x0085, U32(sheetAt) + bound.mid(8)) + Eof() + Bof5(0x10) +
                              label(0, c.bytes) + Eof();
    const QString path = files.Write(Compound(stream, QStringLiteral("Book")));
    TXLSRead xls;
    xls.FileName = path;
    xls.Open();
    EXPECT_EQ(xls.SheetNames(), QStringList{QString::fromUtf8("Preços")});
    QVariant v;
    ASSERT_TRUE(xls.ReadRow(0, 0, v, 0));
    EXPECT_EQ(v.toString(), c.text);
    xls.Close();
    QString passed;
    xls.OnStringCell = [&](TXLSRead&, int, int, int, const QString& value, bool) { passed = value; };
    xls.OnError = PerguntaErroLeitura;
    xls.Read();
    EXPECT_TRUE(script.script.shown.empty());
    EXPECT_EQ(passed, c.text);
  }
}

// A workbook whose shared string table's record length runs past its
// strings is damaged: both readers refuse it, the file object with the
// compound-file layer's message.
TEST(XlsReadDamage, SharedStringTableLength) {
  xls::TCFile source(Producer("libreoffice.xls"), xls::TCFile::OpenForReading);
  xls::TCFileStream* s = source.Root()->FindStream(QStringLiteral("Workbook"));
  ASSERT_TRUE(s);
  QByteArray stream(s->Size(), 0);
  s->Read(stream.data(), static_cast<qint32>(stream.size()));
  qsizetype sst = 0;
  while (sst + 4 <= stream.size()) {
    const int id = static_cast<uchar>(stream[sst]) | static_cast<uchar>(stream[sst + 1]) << 8;
    if (id == 0x00FC) break;
    sst += 4 + (static_cast<uchar>(stream[sst + 2]) | static_cast<uchar>(stream[sst + 3]) << 8);
  }
  ASSERT_LT(sst + 4, stream.size());
  const int length = static_cast<uchar>(stream[sst + 2]) | static_cast<uchar>(stream[sst + 3]) << 8;
  TempFiles files;
  struct Case {
    const char* name;
    int length;
  } const cases[] = {
      {"past the end of the stream", 0x2000},
      {"over the records after it", length + 8},
      {"short of its last string", length - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bad = stream;
    bad[sst + 2] = static_cast<char>(c.length & 0xFF);
    bad[sst + 3] = static_cast<char>(c.length >> 8);
    const QString path = files.Write(Compound(bad));
    xls::TXLSFile file;
    EXPECT_EQ(MensagemDe([&] { file.Open(path); }), xls::ECFileError::MessageOf(4));
    EXPECT_FALSE(file.Opened());
    if (c.length == length + 8) continue;  // the look-up reads the declared strings only
    TXLSRead xls;
    xls.FileName = path;
    xls.Open();
    QVariant v;
    EXPECT_THROW(xls.ReadRow(0, 1, v, 1), xlsread::EXLSReadError);
  }
}

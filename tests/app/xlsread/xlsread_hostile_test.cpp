// Damaged and hostile workbooks: every one ends in the reader's error or in
// cells not found, never in a crash, a hang or a read outside the data.
#include <QMap>
#include <QRandomGenerator>

#include <typeinfo>

#include "platform/xls/CFile.h"
#include "platform/xlsread/XLSRead.h"
#include "app/ErroLeituraPlanilha.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

using namespace xlsread_test;
using xlsread::TXLSRead;

namespace {

QByteArray WorkbookStream(const QString& path) {
  xls::TCFile file(path, xls::TCFile::OpenForReading);
  xls::TCFileStream* s = file.Root()->FindStream(QStringLiteral("Workbook"));
  if (!s) s = file.Root()->FindStream(QStringLiteral("Book"));
  QByteArray bytes(s->Size(), 0);
  s->Read(bytes.data(), static_cast<qint32>(bytes.size()));
  return bytes;
}

// What reading a file every way the reader offers gave. Only the reader's
// own errors (the record and workbook layer's, the compound file's) may come
// out; any other failure is recorded as such.
struct Outcome {
  bool opened = false;
  QStringList foreignErrors;       // failures of any other kind
  QMap<QString, QVariant> cells;   // "sheet,row,col" -> the value found
  QStringList passEvents;          // the record pass, one line per cell event
};

QString Where(int sheet, int row, int col) { return QString("%1,%2,%3").arg(sheet).arg(row).arg(col); }

// Runs f; a failure of the reader's own kinds is expected, any other is noted.
template <typename F>
void Expected(Outcome& out, F&& f) {
  try {
    f();
  } catch (const xlsread::EXLSReadError&) {
  } catch (const xls::ECFileError&) {
  } catch (const std::exception& e) {
    out.foreignErrors << QString::fromUtf8(typeid(e).name()) + ": " + ::MensagemDe(e);
  }
}

Outcome ReadEveryWay(const QString& path) {
  Outcome out;
  {
    TXLSRead xls;
    xls.FileName = path;
    Expected(out, [&] {
      xls.Open();
      out.opened = true;
    });
    if (!out.opened) return out;  // a file that does not open is refused at once
    for (int sheet = 0; sheet < 3; ++sheet)
      for (int row : {0, 1, 2, 5, 17, 33, 40, 41})
        for (int col : {0, 1, 4, 5, 6}) {
          QVariant v;
          Expected(out, [&] {
            if (xls.ReadRow(sheet, col, v, row)) out.cells.insert(Where(sheet, row, col), v);
          });
        }
  }
  TXLSRead xls;
  xls.FileName = path;
  xls.ErrorLevel = xlsread::xelIgnore;
  auto cell = [&](const char* kind, int col, int row, const QString& value) {
    out.passEvents << QString("%1 %2,%3 %4").arg(QLatin1String(kind)).arg(col).arg(row).arg(value);
  };
  xls.OnSheet = [&](TXLSRead&, const QString& name, int, bool& readIt) {
    out.passEvents << "sheet " + name;
    readIt = true;
  };
  xls.OnNumberCell = [&](TXLSRead&, int c, int r, int, double v, bool) { cell("number", c, r, QString::number(v)); };
  xls.OnDateTimeCell = [&](TXLSRead&, int c, int r, int, TDateTime v, bool) { cell("date", c, r, QString::number(v)); };
  xls.OnStringCell = [&](TXLSRead&, int c, int r, int, const QString& v, bool) { cell("text", c, r, v); };
  xls.OnRichCell = [&](TXLSRead&, int c, int r, int, const QString& v, const xlsread::TFormatRuns&) {
    cell("rich", c, r, v);
  };
  xls.OnFormulaCell = [&](TXLSRead&, int c, int r, const QString& f) { cell("formula", c, r, f); };
  xls.OnError = [&](TXLSRead&, const QString& text, bool) {
    out.passEvents << "error " + text;
    return true;
  };
  Expected(out, [&] { xls.Read(); });
  return out;
}

}  // namespace

class XlsReadHostile : public ::testing::Test {
 protected:
  ui::ScopedScript script;
  TempFiles files;
};

// A file cut anywhere opens or is refused with the reader's own error; the
// cells it still gives, and the events of its record pass, are those of the
// whole file: a cut never changes or invents a value.
TEST_F(XlsReadHostile, TruncatedFiles) {
  for (const char* name : {"dados97.xls", "dados95_gnumeric.xls", "dados97_gnumeric.xls", "sst_continue.xls"}) {
    SCOPED_TRACE(name);
    const QByteArray file = TempFiles::ReadAll(Fixture(name));
    const QByteArray stream = WorkbookStream(Fixture(name));
    const Outcome whole = ReadEveryWay(Fixture(name));
    ASSERT_TRUE(whole.opened);
    ASSERT_TRUE(whole.foreignErrors.isEmpty()) << whole.foreignErrors.join('\n').toStdString();
    ASSERT_FALSE(whole.cells.isEmpty());
    auto check = [&](const QString& path, qsizetype n) {
      SCOPED_TRACE(n);
      const Outcome cut = ReadEveryWay(path);
      EXPECT_TRUE(cut.foreignErrors.isEmpty()) << cut.foreignErrors.join('\n').toStdString();
      for (auto it = cut.cells.cbegin(); it != cut.cells.cend(); ++it)
        EXPECT_EQ(it.value(), whole.cells.value(it.key())) << it.key().toStdString();
      QStringList events = cut.passEvents;
      events.removeIf([](const QString& e) { return e.startsWith("error "); });
      QStringList wholeEvents = whole.passEvents;
      wholeEvents.removeIf([](const QString& e) { return e.startsWith("error "); });
      EXPECT_EQ(events, wholeEvents.mid(0, events.size()));
    };
    for (qsizetype n = 0; n < file.size(); n += 509) check(files.Write(file.left(n)), n);
    for (qsizetype n = 0; n < stream.size(); n += 97) {
      check(files.Write(Compound(stream.left(n))), n);
      check(files.Write(stream.left(n)), n);  // the same records as a plain file
    }
  }
}

// Changed bytes may change values, but every failure is the reader's own
// error, and most damaged workbooks still open.
TEST_F(XlsReadHostile, CorruptedBytes) {
  QRandomGenerator random(20240607);
  for (const char* name : {"dados97.xls", "dados95_gnumeric.xls", "sst_continue.xls"}) {
    SCOPED_TRACE(name);
    const QByteArray stream = WorkbookStream(Fixture(name));
    int opened = 0;
    for (int round = 0; round < 60; ++round) {
      QByteArray bad = stream;
      const int changes = 1 + random.bounded(8);
      for (int i = 0; i < changes; ++i) {
        const qsizetype at = random.bounded(static_cast<int>(bad.size()));
        bad[at] = static_cast<char>(random.bounded(256));
      }
      const Outcome out = ReadEveryWay(files.Write(Compound(bad)));
      EXPECT_TRUE(out.foreignErrors.isEmpty()) << round << ": " << out.foreignErrors.join('\n').toStdString();
      opened += out.opened;
    }
    EXPECT_GT(opened, 30);
  }
}

// A record cut short by the end of the file is an error, not the end of the
// data: the rows after it are not silently dropped.
TEST_F(XlsReadHostile, RecordCutShort) {
  const QByteArray stream = Workbook8({Number(0, 0, 1) + Number(1, 0, 2) + Number(2, 0, 3)});
  const QByteArray cut = stream.left(stream.size() - Eof().size() - 5);
  TXLSRead xls;
  xls.FileName = files.Write(Compound(cut));
  xls.Open();
  QVariant v;
  EXPECT_TRUE(xls.ReadRow(0, 0, v, 1));
  EXPECT_EQ(MensagemDe([&] { xls.ReadRow(0, 0, v, 2); }), "File is damaged");
  // Zero bytes after the last record are padding, not a record.
  xls.FileName = files.Write(Compound(stream.left(stream.size() - Eof().size()) + QByteArray(3, 0)));
  xls.Open();
  EXPECT_FALSE(xls.ReadRow(0, 0, v, 3));
  // In the pass the error goes through the error level.
  xls.Close();
  xls.FileName = files.Write(Compound(cut));
  xls.ErrorLevel = xlsread::xelException;
  xls.OnError = PerguntaErroLeitura;
  xls.Read();
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown[0].text, "File is damaged");
}

// Sheet positions that lead back into records already read would make the
// pass read them again and again.
TEST_F(XlsReadHostile, SheetPositionsBackwards) {
  const QByteArray head = Bof8(5);
  const QByteArray sheets = Bof8(0x10) + Number(0, 0, 1) + Eof() + Bof8(0x10) + Number(0, 0, 2) + Eof();
  // Sheet 1 "starts" at the globals' own BOF.
  const quint32 first = static_cast<quint32>(head.size() + 2 * BoundSheet8(0, "A").size() + Eof().size());
  const QByteArray stream = head + BoundSheet8(first, "A") + BoundSheet8(0, "B") + Eof() + sheets;
  TXLSRead xls;
  xls.FileName = files.Write(Compound(stream));
  xls.ErrorLevel = xlsread::xelException;
  xls.OnSheet = [](TXLSRead&, const QString&, int index, bool& readIt) { readIt = index == 1; };
  xls.OnError = PerguntaErroLeitura;
  xls.Read();
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown[0].text, "File is damaged");
}

TEST_F(XlsReadHostile, AbsurdCounts) {
  // A shared formula over the whole sheet: its text would be made for every
  // one of 16 million cells.
  const QByteArray shared = Rec(0x04BC, U16(0) + U16(0xFFFF) + U8(0) + U8(0xFF) + U8(0) + U8(0) + U16(3) + U8(0x1E) +
                                            U16(1));
  TXLSRead xls;
  xls.FileName = files.Write(Compound(Workbook8({shared + Number(5, 5, 1)})));
  xls.ErrorLevel = xlsread::xelIgnore;
  int formulas = 0, numbers = 0;
  xls.OnFormulaCell = [&](TXLSRead&, int, int, const QString&) { ++formulas; };
  xls.OnNumberCell = [&](TXLSRead&, int, int, int, double, bool) { ++numbers; };
  xls.Read();
  EXPECT_EQ(formulas, 0);
  EXPECT_EQ(numbers, 1);  // the pass goes on after the refused record

  // An INDEX of 2,000 row blocks that all point at one DBCELL.
  const QByteArray dbCell = Rec(0x00D7, U32(0));
  QByteArray index = U32(0) + U32(0) + U32(65536) + U32(0);
  const QByteArray head = Bof8(5);
  const quint32 sheetAt = static_cast<quint32>(head.size() + BoundSheet8(0, "S").size() + Eof().size());
  const quint32 dbCellAt = sheetAt + static_cast<quint32>(Bof8(0x10).size()) + 4 + 16 + 2000 * 4;
  for (int i = 0; i < 2000; ++i) index += U32(dbCellAt);
  const QByteArray stream =
      head + BoundSheet8(sheetAt, "S") + Eof() + Bof8(0x10) + Rec(0x020B, index) + dbCell + Number(0, 0, 1) + Eof();
  xls.FileName = files.Write(Compound(stream));
  xls.Open();
  QVariant v;
  EXPECT_FALSE(xls.ReadRow(0, 0, v, 40000));

  // Records longer than a workbook allows are passed over, unread.
  const QByteArray huge = Rec(0x0203, U16(0) + U16(0) + U16(15) + F64(1) + QByteArray(9000, 0));
  xls.FileName = files.Write(Compound(Workbook8({huge + Number(1, 0, 2)})));
  xls.Open();
  EXPECT_FALSE(xls.ReadRow(0, 0, v, 0));
  EXPECT_TRUE(xls.ReadRow(0, 0, v, 1));
}

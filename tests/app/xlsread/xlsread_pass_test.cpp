// The record pass: one event per cell, row, column, sheet and record, and
// what the error level does with a failing record.
#include <QStringList>

#include <algorithm>

#include "tests/support/Fixtures.h"
#include "app/xlsread/XLSRead.h"
#include "app/ErroLeituraPlanilha.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"
#include "tests/support/Erros.h"

using namespace xlsread_test;
using xlsread::TFormatRuns;
using xlsread::TXLSRead;

namespace {

// Records every event as one line of text.
class XlsReadPass : public ::testing::Test {
 protected:
  // The reader's errors put to the person as the workbook dialog puts them.
  XlsReadPass() { xls.OnError = PerguntaErroLeitura; }
  void Listen(bool dates = true, bool numbers = true) {
    xls.OnSheet = [this](TXLSRead&, const QString& name, int index, bool& readIt) {
      events << QString("sheet %1 %2").arg(index).arg(name);
      if (sheetFilter) readIt = sheetFilter(index);
    };
    if (numbers)
      xls.OnNumberCell = [this](TXLSRead&, int col, int row, int xf, double v, bool formula) {
        events << QString("number %1,%2 %3%4").arg(col).arg(row).arg(v).arg(formula ? " f" : "");
        xfs << xf;
      };
    if (dates)
      xls.OnDateTimeCell = [this](TXLSRead&, int col, int row, int, TDateTime v, bool formula) {
        events << QString("date %1,%2 %3%4").arg(col).arg(row).arg(v).arg(formula ? " f" : "");
      };
    xls.OnStringCell = [this](TXLSRead&, int col, int row, int, const QString& v, bool formula) {
      events << QString("text %1,%2 %3%4").arg(col).arg(row).arg(v).arg(formula ? " f" : "");
    };
    xls.OnBoolCell = [this](TXLSRead&, int col, int row, int, bool v, bool formula) {
      events << QString("bool %1,%2 %3%4").arg(col).arg(row).arg(v).arg(formula ? " f" : "");
    };
    xls.OnFormulaCell = [this](TXLSRead&, int col, int row, const QString& f) {
      events << QString("formula %1,%2 %3").arg(col).arg(row).arg(f);
    };
    xls.OnRichCell = [this](TXLSRead&, int col, int row, int, const QString& v, const TFormatRuns& runs) {
      QStringList r;
      for (const auto& run : runs) r << QString("%1:%2").arg(run.Position).arg(run.Font);
      events << QString("rich %1,%2 %3 [%4]").arg(col).arg(row).arg(v, r.join(' '));
    };
    xls.OnBlankCell = [this](TXLSRead&, int col, int row, int) { events << QString("blank %1,%2").arg(col).arg(row); };
  }
  QStringList Matching(const QString& prefix) const {
    QStringList out;
    for (const QString& e : events)
      if (e.startsWith(prefix)) out << e;
    return out;
  }
  void ReadFile(const QString& path) {
    xls.FileName = path;
    xls.Read();
  }

  ui::ScopedScript script;
  TempFiles files;
  TXLSRead xls;
  QStringList events;
  QList<int> xfs;
  std::function<bool(int)> sheetFilter;
};

}  // namespace

TEST_F(XlsReadPass, FirstSheetOnlyWithoutSheetHandler) {
  Listen();
  xls.OnSheet = nullptr;
  ReadFile(Fixture("dados97.xls"));
  EXPECT_TRUE(events.contains("text 0,0 Código"));
  EXPECT_TRUE(events.contains("number 0,40 40"));
  EXPECT_FALSE(events.contains("text 0,0 x"));   // sheet "Outra"
  EXPECT_FALSE(events.contains("text 0,0 t3"));  // sheet "Terceira"
  QStringList names;
  for (const auto& s : xls.Sheets()) names << s.Name;
  EXPECT_EQ(names, QStringList({"Dados", "Outra", "Terceira"}));
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_FALSE(xls.Active());  // the pass closes the file
}

TEST_F(XlsReadPass, CellsAndFormulaResults) {
  for (const char* file : {"dados97.xls", "dados97_gnumeric.xls", "dados95_gnumeric.xls"}) {
    SCOPED_TRACE(file);
    events.clear();
    Listen();
    ReadFile(Fixture(file));
    // Dates by the cell's number format; the serial number as stored.
    EXPECT_TRUE(events.contains("date 3,1 40000")) << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("number 2,1 1.25"));
    EXPECT_TRUE(events.contains("number 5,2 0.05"));
    // Formula results: the text after the formula, booleans alone, errors as texts.
    EXPECT_TRUE(events.contains("formula 4,1 \"ab\"&\"c\""));
    EXPECT_TRUE(events.contains("text 4,1 abc f"));
    EXPECT_TRUE(events.contains("formula 4,2 1=1"));
    EXPECT_TRUE(events.contains("bool 4,2 1 f"));
    EXPECT_EQ(Matching("text 4,2").size(), 0);
    EXPECT_TRUE(events.contains("formula 4,3 1/0"));
    EXPECT_TRUE(events.contains("text 4,3 #DIV/0! f"));
    EXPECT_TRUE(events.contains("bool 4,4 0 f"));
    EXPECT_TRUE(events.contains("text 4,5  f"));
    EXPECT_TRUE(events.contains("number 4,6 15 f"));
    // The repeated formula, however it is stored (shared or not), reads
    // with its own cell's references.
    EXPECT_TRUE(events.contains("formula 4,6 C7*2"));
    EXPECT_TRUE(events.contains("formula 4,40 C41*2"));
  }
  // Without a date handler dates are number cells.
  events.clear();
  xls.OnDateTimeCell = nullptr;
  Listen(false);
  ReadFile(Fixture("dados97.xls"));
  EXPECT_TRUE(events.contains("number 3,1 40000"));
}

TEST_F(XlsReadPass, SheetHandlerChoosesSheets) {
  Listen();
  sheetFilter = [](int index) { return index == 1; };
  ReadFile(Fixture("dados97_gnumeric.xls"));
  EXPECT_EQ(Matching("sheet"), QStringList({"sheet 0 Dados", "sheet 1 Outra", "sheet 2 Terceira"}));
  EXPECT_EQ(Matching("text"), QStringList({"text 0,0 x"}));
  EXPECT_EQ(Matching("number"), QStringList({"number 1,1 42"}));
}

TEST_F(XlsReadPass, LastSheetEndsThePass) {
  Listen();
  sheetFilter = [](int index) { return index == 1; };
  // Records after the last sheet's EOF are not read.
  ReadFile(files.Write(Compound(Workbook8({Number(0, 0, 1), Number(0, 0, 2)}) + Number(0, 0, 3))));
  EXPECT_EQ(Matching("number"), QStringList({"number 0,0 2"}));
}

TEST_F(XlsReadPass, MulRkNeedsTheNumberHandler) {
  // XF 0 shows dates (format 14), XF 1 is general.
  const QByteArray xf = Rec(0x00E0, U16(0) + U16(14) + QByteArray(16, 0)) + Rec(0x00E0, U16(0) + U16(0) + QByteArray(16, 0));
  const QByteArray mulrk = Rec(0x00BD, U16(2) + U16(3) + U16(1) + U32(22) + U16(0) + U32(40000 << 2 | 2) + U16(1) +
                                           U32(23) + U16(5));
  const QString path = files.Write(Compound(Workbook8({mulrk}, xf)));
  Listen();
  ReadFile(path);
  EXPECT_EQ(Matching("number"), QStringList({"number 3,2 5", "number 5,2 0.05"}));
  EXPECT_EQ(Matching("date"), QStringList({"date 4,2 40000"}));
  events.clear();
  Listen(true, false);
  xls.OnNumberCell = nullptr;
  ReadFile(path);
  EXPECT_TRUE(Matching("date").isEmpty());
}

TEST_F(XlsReadPass, RichTexts) {
  Listen();
  ReadFile(Fixture("sst_continue.xls"));
  EXPECT_EQ(Matching("text"), QStringList({"text 0,0 abc", "text 1,0 Joao Ωmega ção", "text 2,0 Ωmega"}));
  EXPECT_EQ(Matching("rich"), QStringList({"rich 3,0 Rico texto [0:1 2:5 4:6]"}));
  // Without a rich-text handler a rich text is a text cell.
  events.clear();
  Listen();
  xls.OnRichCell = nullptr;
  ReadFile(files.Write(Compound(Workbook8({Rec(0x00D6, U16(0) + U16(1) + U16(15) + U16(2) + U8(0) + "ab" + U8(1) +
                                                           U8(0) + U8(3))}))));
  EXPECT_EQ(Matching("text"), QStringList({"text 1,0 ab"}));
}

TEST_F(XlsReadPass, OtherCellRecords) {
  const QByteArray cells =
      Rec(0x0201, U16(0) + U16(0) + U16(15)) +                                       // BLANK
      Rec(0x00BE, U16(1) + U16(2) + U16(15) + U16(15) + U16(3)) +                    // MULBLANK
      Rec(0x0205, U16(2) + U16(0) + U16(15) + U8(1) + U8(0)) +                       // BOOLERR true
      Rec(0x0205, U16(2) + U16(1) + U16(15) + U8(42) + U8(1)) +                      // BOOLERR #N/A
      Label8(3, 0, "lbl") +
      Rec(0x00D6, U16(4) + U16(0) + U16(15) + U16(2) + U8(0) + "ab" + U8(1) + U8(1) + U8(2)) +  // RSTRING
      Rec(0x007D, U16(1) + U16(3) + U16(2000) + U16(15) + U16(0) + U16(0)) +         // COLINFO
      Rec(0x0208, U16(7) + U16(1) + U16(4) + U16(300) + U32(0) + U16(0x80) + U16(0x1010)) +  // ROW
      Rec(0x0208, U16(8) + U16(0) + U16(1) + U16(0x8000) + U32(0) + U16(0) + U16(0)) +
      Rec(0x1234, "zz");
  QStringList cols, rows, unhandled;
  xls.OnCol = [&](TXLSRead&, int c1, int c2, int xf, int width) { cols << QString("%1-%2 %3 %4").arg(c1).arg(c2).arg(xf).arg(width); };
  xls.OnRow = [&](TXLSRead&, int row, int c1, int c2, int xf, int height) {
    rows << QString("%1 %2-%3 %4 %5").arg(row).arg(c1).arg(c2).arg(xf).arg(height);
  };
  xls.OnUnhandled = [&](TXLSRead&, quint16 id, int length, const QByteArray& data) {
    unhandled << QString("%1 %2 %3").arg(id, 4, 16, QLatin1Char('0')).arg(length).arg(QString::fromLatin1(data));
  };
  Listen();
  ReadFile(files.Write(Compound(Workbook8({cells}))));
  EXPECT_EQ(Matching("blank"), QStringList({"blank 0,0", "blank 2,1", "blank 3,1"}));
  EXPECT_EQ(Matching("bool"), QStringList({"bool 0,2 1"}));
  EXPECT_EQ(Matching("text"), QStringList({"text 1,2 #N/A", "text 0,3 lbl"}));
  EXPECT_EQ(Matching("rich"), QStringList({"rich 0,4 ab [1:2]"}));
  EXPECT_EQ(cols, QStringList({"1-3 15 2000"}));
  EXPECT_EQ(rows, QStringList({"7 1-3 16 300", "8 0-0 -1 -1"}));
  EXPECT_TRUE(unhandled.contains("1234 2 zz"));
}

TEST_F(XlsReadPass, ChartSheetsArePassedOver) {
  Listen();
  sheetFilter = [](int) { return true; };
  // Sheet 0 holds an embedded chart between its cells: the chart's records
  // are passed over up to the next BOF.
  const QByteArray chart = Bof8(0x20) + Number(9, 9, 99) + Eof();
  ReadFile(files.Write(Compound(Workbook8({Number(0, 0, 1) + chart, Number(0, 0, 2)}))));
  EXPECT_EQ(Matching("number"), QStringList({"number 0,0 1", "number 0,0 2"}));
}

TEST_F(XlsReadPass, EventsForEveryRecordAndProgress) {
  QList<quint16> ids;
  QList<int> progress;
  xls.OnRecord = [&](TXLSRead&, quint16 id, int, const QByteArray&) { ids << id; };
  xls.OnProgress = [&](TXLSRead&, int value) { progress << value; };
  ReadFile(Fixture("dados97.xls"));
  EXPECT_EQ(ids.first(), 0x0809);
  EXPECT_TRUE(ids.contains(0x00FC));  // the shared strings
  // The first sheet is read to its EOF; the pass then moves to the last
  // sheet's BOF and ends there.
  EXPECT_EQ(ids.count(0x000A), 2);
  EXPECT_EQ(ids.last(), 0x0809);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// A BIFF2 file: cells without a cell format.
TEST_F(XlsReadPass, Biff2Cells) {
  const QByteArray stream =
      Rec(0x0009, U16(0x0200) + U16(0x10)) +
      Rec(0x0002, U16(0) + U16(1) + QByteArray(3, 0) + U16(77)) +                 // INTEGER
      Rec(0x0003, U16(1) + U16(1) + QByteArray(3, 0) + F64(2.5)) +               // NUMBER
      Rec(0x0004, U16(2) + U16(1) + QByteArray(3, 0) + U8(3) + "a\xe7\xe3") +     // LABEL
      Rec(0x0006, U16(3) + U16(1) + QByteArray(3, 0) + F64(6) + U8(0) + U8(3) + U8(0x1E) + U16(6)) +  // FORMULA
      Rec(0x0006, U16(4) + U16(1) + QByteArray(3, 0) + U8(0) + U8(0) + QByteArray(4, 0) + U8(0xFF) + U8(0xFF) + U8(0) +
                      U8(0)) +
      Rec(0x0007, U8(2) + "ok") + Eof();
  Listen();
  ReadFile(files.Write(stream));
  EXPECT_EQ(events, QStringList({"number 1,0 77", "number 1,1 2.5", "text 1,2 açã", "formula 1,3 6",
                                 "number 1,3 6 f", "formula 1,4 [ERROR]", "text 1,4 ok f"}));
  EXPECT_EQ(xfs, QList<int>({-1, -1, -1}));
}

// A worksheet's BOF of a version before BIFF5 is an error of the pass.
TEST_F(XlsReadPass, OldSheetInAWorkbook) {
  Listen();
  xls.ErrorLevel = xlsread::xelException;
  const QByteArray sheet = Rec(0x0409, U16(0x0400) + U16(0x10));
  QByteArray stream = Workbook8({Number(0, 0, 1)});
  stream.replace(Bof8(0x10), sheet + QByteArray(Bof8(0x10).size() - sheet.size(), 0));
  ReadFile(files.Write(Compound(stream)));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown[0].text, "File is not a Excel 95/97 Workbook");
}

// A record that fails: the error level decides.
TEST_F(XlsReadPass, ErrorLevels) {
  const QByteArray badFormat = Rec(0x041E, U16(200) + U16(300) + U8(0) + QByteArray(300, '0'));
  const QString path = files.Write(Compound(Workbook8({Number(0, 0, 1)}, badFormat)));
  const QString message = "Format string more than 255 characthers";

  // xelMessage, answered Yes: the pass goes on.
  Listen();
  script.script.Push(ui::mrYes);
  ReadFile(path);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown[0].text, message + "\rRec# 2\rContinue?");
  EXPECT_EQ(script.script.shown[0].type, ui::MsgDlgType::Error);
  EXPECT_EQ(script.script.shown[0].buttons, ui::mbYesNo);
  EXPECT_EQ(Matching("number"), QStringList({"number 0,0 1"}));

  // Answered No: the pass ends there.
  events.clear();
  script.script.shown.clear();
  script.script.Push(ui::mrNo);
  ReadFile(path);
  EXPECT_TRUE(Matching("number").isEmpty());
  EXPECT_FALSE(xls.Active());

  // xelException: an OK box, and the pass ends.
  events.clear();
  script.script.shown.clear();
  xls.ErrorLevel = xlsread::xelException;
  ReadFile(path);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown[0].text, message);
  EXPECT_EQ(script.script.shown[0].buttons, ui::mbOK);
  EXPECT_TRUE(Matching("number").isEmpty());

  // xelIgnore: nothing shown, the pass goes on.
  events.clear();
  script.script.shown.clear();
  xls.ErrorLevel = xlsread::xelIgnore;
  ReadFile(path);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_EQ(Matching("number"), QStringList({"number 0,0 1"}));

  // Exceptions of the handlers are errors of the pass as well.
  events.clear();
  xls.ErrorLevel = xlsread::xelMessage;
  xls.OnNumberCell = [](TXLSRead&, int, int, int, double, bool) { throw Exception("falhou"); };
  script.script.Push(ui::mrNo);
  ReadFile(files.Write(Compound(Workbook8({Number(0, 0, 1)}))));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_TRUE(script.script.shown[0].text.startsWith("falhou\rRec# "));
}

// The reader itself asks nobody: its owner gets the text and whether it
// asks to go on, and its answer decides; without an owner's handler the pass
// ends at the failing record.
TEST_F(XlsReadPass, ErrorsGoToTheOwner) {
  const QByteArray badFormat = Rec(0x041E, U16(200) + U16(300) + U8(0) + QByteArray(300, '0'));
  const QString path = files.Write(Compound(Workbook8({Number(0, 0, 1)}, badFormat)));
  const QString message = "Format string more than 255 characthers";
  struct Case {
    const char* name;
    xlsread::TXLSErrorLevel level;
    bool handler;
    bool answer;
    QStringList reported;  // "ask: text" or "tell: text"
    bool numberRead;
  } const cases[] = {
      {"message, go on", xlsread::xelMessage, true, true, {"ask: " + message + "\rRec# 2\rContinue?"}, true},
      {"message, stop", xlsread::xelMessage, true, false, {"ask: " + message + "\rRec# 2\rContinue?"}, false},
      {"exception", xlsread::xelException, true, true, {"tell: " + message}, false},
      {"ignore", xlsread::xelIgnore, true, true, {}, true},
      {"no handler", xlsread::xelMessage, false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    QStringList reported;
    Listen();
    xls.ErrorLevel = c.level;
    xls.OnError = nullptr;
    if (c.handler)
      xls.OnError = [&](TXLSRead&, const QString& text, bool asks) {
        reported << (asks ? "ask: " : "tell: ") + text;
        return c.answer;
      };
    ReadFile(path);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(Matching("number").size(), c.numberRead ? 1 : 0);
    EXPECT_TRUE(script.script.shown.empty());
  }
}

// An encrypted workbook ends the pass whatever the error level: its records
// cannot be read. When the level shows nothing, the caller gets the error
// rather than a pass that seems to succeed with no cells.
TEST_F(XlsReadPass, EncryptedWorkbookEndsThePass) {
  for (auto level : {xlsread::xelMessage, xlsread::xelException, xlsread::xelIgnore}) {
    SCOPED_TRACE(level);
    events.clear();
    script.script.shown.clear();
    Listen();
    xls.ErrorLevel = level;
    script.script.Push(ui::mrYes);  // would continue, if asked
    const QString erro =
        dvtest::MensagemDe([&] { ReadFile((dvtest::PastaFixtures() + QStringLiteral("/xls/rc4_user.xls"))); });
    EXPECT_TRUE(Matching("text").isEmpty());
    EXPECT_TRUE(Matching("number").isEmpty());
    if (level == xlsread::xelIgnore) {
      EXPECT_TRUE(script.script.shown.empty());
      EXPECT_EQ(erro, QStringLiteral("Can not read, file is encrypted"));
    } else {
      EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
      ASSERT_EQ(script.script.shown.size(), 1u);
      EXPECT_EQ(script.script.shown[0].text, "Can not read, file is encrypted");
      EXPECT_EQ(script.script.shown[0].buttons, ui::mbOK);
    }
    script.script.answers.clear();
  }
}

TEST_F(XlsReadPass, NothingWhileACompoundFileIsOpen) {
  Listen();
  xls.FileName = Fixture("dados97.xls");
  xls.Open();
  xls.Read();
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(xls.Active());
}

TEST_F(XlsReadPass, OpeningErrorsReachTheCaller) {
  xls.FileName = files.Write("not a workbook", "x.xls");
  try {
    xls.Read();
    FAIL() << "no exception";
  } catch (const xlsread::EXLSReadError& e) {
    EXPECT_EQ(e.Message(), "File is not a Excel file");
  }
}

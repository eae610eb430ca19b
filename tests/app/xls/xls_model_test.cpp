// The workbook model: sheets, cells, rows, columns, ranges and the
// formatting that items share through the workbook's tables.
#include <gtest/gtest.h>

#include <QStringDecoder>

#include <functional>

#include "platform/xls/XLSModel.h"
#include "platform/os/DateTime.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

using namespace xls;

namespace {
// Drives the workbook model through its public calls on workbooks built in memory. A cell, row or
// column asked for by position is handed out as pending, and it joins its sheet's list once a
// setter really changes it. Formatting goes into tables of the workbook, and items hold indexes
// into them, so several tests check both the value read back and the index or table size. Tests
// share no state, since each builds its own workbooks. The helper pins the display metrics at 96
// dpi, on which the expected pixel sizes depend.
TWorkbookSettings At96() {
  TWorkbookSettings s;
  s.Metrics = TDisplayMetrics::ForDpi(96);
  return s;
}
}  // namespace

TEST(XlsModel, WorkbookSheetsAndListErrors) {
  TWorkbook book(3);
  ASSERT_EQ(book.Sheets().Count(), 3);
  EXPECT_EQ(book.Sheets().GetItem(2)->Name(), "Sheet3");
  EXPECT_EQ(book.Sheets().GetItem(2)->Index(), 2);
  EXPECT_EQ(book.SheetByName("Sheet2"), book.Sheets().GetItem(1));
  EXPECT_EQ(book.SheetByName("sheet2"), nullptr);

  // Set to a non-zero value so that the reset made by Clear can be seen.
  book.PasswordHash = 0x1234;
  book.Clear();
  EXPECT_EQ(book.Sheets().Count(), 0);
  EXPECT_EQ(book.PasswordHash, 0);
  // Clear drops the sheets but leaves the tables with starting entries, because items refer to
  // formats and fonts by index.
  EXPECT_EQ(book.FormatStrings().Count(), 36);
  EXPECT_EQ(book.Fonts().Count(), 1);
  EXPECT_EQ(MensagemDe([&] { book.Sheets().GetItem(0); }), "List index (0) out of bounds !");
  EXPECT_EQ(MensagemDe([&] { TWorkbook(1).Sheets().GetItem(-1); }), "List index (-1) out of bounds !");
}

TEST(XlsModel, SheetNameChecks) {
  // Code 7 is a length outside 1..255, code 6 a name that is blank or already taken, and 0 an
  // accepted name. The comparison is case-sensitive, so "SHEET1" passes beside "Sheet1". Blanks
  // around other text are allowed, as in " Dados ".
  const struct {
    QString name;
    int code;
  } cases[] = {
      {"", 7},
      {QString(256, QLatin1Char('x')), 7},
      {QString(255, QLatin1Char('x')), 0},
      {"   ", 6},
      {"\t\r\n", 6},
      {"Sheet1", 6},
      {"SHEET1", 0},
      {" Dados ", 0},
      {QString::fromUtf16(u"Fevereiro\u20AC"), 0},
  };
  TWorkbook book(1);
  for (const auto& c : cases) {
    EXPECT_EQ(book.Sheets().CheckName(c.name), c.code) << c.name.toStdString();
    // Accepted names are checked but not added, so each case meets a workbook that still holds
    // just Sheet1.
    if (c.code == 0) continue;
    try {
      book.Sheets().Add(c.name);
      // Reached only when Add does not throw; the failure then names the case.
      ADD_FAILURE() << "accepted " << c.name.toStdString();
    } catch (const EXLSError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.Message(), c.code == 7 ? "Sheet name must have a length 1..255."
                                         : "Invalid or duplicated sheet name.");
    }
  }
  // Add returns the position of the new sheet, here 1 after Sheet1 at 0.
  EXPECT_EQ(book.Sheets().Add("sheet1"), 1);
  EXPECT_EQ(book.Sheets().GetItem(1)->Index(), 1);
  // A sheet cannot be given again the name it has.
  EXPECT_THROW(book.Sheets().GetItem(0)->SetName("Sheet1"), EXLSError);
  book.Sheets().GetItem(0)->SetName("Resumo");
  EXPECT_EQ(book.Sheets().GetItem(0)->Name(), "Resumo");
}

TEST(XlsModel, PendingCellsAreListedOnlyWhenChanged) {
  TWorkbook book(1);
  TSheet& sheet = *book.Sheets().GetItem(0);
  TCells& cells = sheet.Cells();
  // Rows run from 0 to 65535 and columns from 0 to 255; the first number past either end is
  // refused.
  EXPECT_EQ(MensagemDe([&] { cells.GetCell(0, 256); }), "Invalid row or column number.");
  EXPECT_THROW(cells.GetCell(65536, 0), EXLSError);

  // A pending cell can be used through its pointer, but Count and FindCell do not see it until it
  // changes.
  TCell* looked = cells.GetCell(10, 3);
  EXPECT_FALSE(looked->Listed());
  EXPECT_EQ(cells.Count(), 0);
  EXPECT_EQ(cells.FindCell(10, 3), nullptr);
  int r1, r2, c1, c2;
  // With no listed cell there is no used range: the result is false and the four outputs are not
  // read.
  EXPECT_FALSE(sheet.UsedRange(r1, r2, c1, c2));

  looked->SetValue(TXLSVariant::Double(1));
  EXPECT_TRUE(looked->Listed());
  EXPECT_EQ(cells.Count(), 1);
  // Listing keeps the same object, so a pointer taken while the cell was pending still matches.
  EXPECT_EQ(cells.GetCell(10, 3), looked);

  cells.GetCell(2, 7)->SetValue(TXLSVariant::WideText("b"));
  // Formatting without a value is enough to list a cell.
  cells.GetCell(5, 0)->SetFontBold(1);
  ASSERT_EQ(cells.Count(), 3);
  EXPECT_EQ(cells.GetItem(1)->Row(), 2);  // in the order of listing
  EXPECT_EQ(cells.GetItem(2)->Col(), 0);
  EXPECT_EQ(MensagemDe([&] { cells.GetItem(3); }), "List index (3) out of bounds");
  // The listed cells are (10,3), (2,7) and (5,0), so the smallest area around them is rows 2 to 10
  // and columns 0 to 7.
  ASSERT_TRUE(sheet.UsedRange(r1, r2, c1, c2));
  EXPECT_EQ(r1, 2);
  EXPECT_EQ(r2, 10);
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(c2, 7);

  // Deleting keeps every other cell reachable by position and by key.
  cells.GetItem(0)->Delete();
  ASSERT_EQ(cells.Count(), 2);
  EXPECT_EQ(cells.FindCell(10, 3), nullptr);
  // The positions close up after the deletion: (2,7) moves from 1 to 0 and (5,0) from 2 to 1. The
  // lookup by row and column must follow that shift.
  EXPECT_EQ(cells.FindCell(2, 7), cells.GetItem(0));
  EXPECT_EQ(cells.FindCell(5, 0), cells.GetItem(1));
  EXPECT_EQ(cells.IndexOf(cells.FindCell(5, 0)), 1);
}

TEST(XlsModel, CellValues) {
  TWorkbook book(1);
  TCells& cells = book.Sheets().GetItem(0)->Cells();
  TCell* c = cells.GetCell(0, 0);
  EXPECT_EQ(MensagemDe([&] { c->SetValue(TXLSVariant()); }), "Invalid cell value or type.");
  EXPECT_THROW(c->SetValue(TXLSVariant::Null()), EXLSError);
  EXPECT_THROW(c->SetValue(TXLSVariant::OfKind(9)), EXLSError);
  // The longest text is 65535, counted in bytes for ANSI text and in UTF-16 units for wide text.
  // One more is refused, and the limit itself is accepted further down.
  EXPECT_THROW(c->SetValue(TXLSVariant::AnsiText(QByteArray(65536, 'a'))), EXLSError);
  EXPECT_THROW(c->SetValue(TXLSVariant::WideText(QString(65536, QLatin1Char('a')))), EXLSError);
  EXPECT_FALSE(c->Listed());  // a refused value changes nothing
  c->SetValue(TXLSVariant::AnsiText(QByteArray(65535, 'a')));
  EXPECT_TRUE(c->Listed());

  // A date stored into a General cell takes the short date format.
  TCell* d = cells.GetCell(1, 0);
  d->SetValue(TXLSVariant::DateTime(45000));
  EXPECT_EQ(d->FormatIndex(), 13);
  TCell* e = cells.GetCell(2, 0);
  // The format is chosen before the date is stored, so the cell is no longer General and keeps
  // index 2.
  e->SetFormatIndex(2);
  e->SetValue(TXLSVariant::DateTime(45000));
  EXPECT_EQ(e->FormatIndex(), 2);
  EXPECT_EQ(e->Value().Kind(), varDate);
}

TEST(XlsModel, FormulaAndHyperlinkShareTheProperties) {
  TWorkbook book(1);
  TCell* c = book.Sheets().GetItem(0)->Cells().GetCell(0, 0);
  c->SetFormula("SUM(A2:A9)");
  ASSERT_TRUE(c->Listed());
  c->SetHyperlink("http://exemplo.com.br/ação");
  c->SetHyperlinkKind(1);
  EXPECT_EQ(c->GetFormula(), "SUM(A2:A9)");
  EXPECT_EQ(c->GetHyperlink(), "http://exemplo.com.br/ação");
  EXPECT_EQ(c->GetHyperlinkKind(), 1);
  EXPECT_EQ(c->FontColor(), 5);
  EXPECT_EQ(c->FontUnderline(), 1);
  // The cell had no value of its own, so the address becomes its text; the link also brings font
  // colour 5 and a single underline.
  EXPECT_EQ(c->Value().Wide(), "http://exemplo.com.br/ação");
  // A null string removes the formula alone; the hyperlink kept beside it must survive.
  c->SetFormula(QString());
  EXPECT_EQ(c->GetFormula(), "");
  EXPECT_EQ(c->GetHyperlink(), "http://exemplo.com.br/ação");
}

TEST(XlsModel, EqualFormattingSharesRecords) {
  TWorkbook book(1);
  TCells& cells = book.Sheets().GetItem(0)->Cells();
  TCell* a = cells.GetCell(0, 0);
  a->SetFontBold(1);
  TCell* b = cells.GetCell(0, 1);
  b->SetFontBold(1);
  EXPECT_EQ(a->XFIndex(), b->XFIndex());
  EXPECT_EQ(a->FontIndex(), b->FontIndex());
  EXPECT_NE(a->FontIndex(), 0);
  // Two entries: the default record and the one bold record that both cells use.
  EXPECT_EQ(book.CellFormats().Count(), 2);
  EXPECT_EQ(book.Fonts().Count(), 2);

  // Indents above 15 are cut to 15 rather than refused.
  b->SetIndent(20);
  EXPECT_EQ(b->Indent(), 15);
  // Side 4 stands for all four sides, 0 to 3.
  b->SetBorderStyle(4, 1);
  for (int side = 0; side < 4; ++side) EXPECT_EQ(b->BorderStyle(side), 1);
  // Asking for a side that does not exist gives colour 58 instead of an error.
  EXPECT_EQ(b->BorderColor(9), 58);
  // Red is in the low byte of a Windows colour, so this is pure red, palette index 3.
  b->SetFillColorRGB(0x000000FF);
  EXPECT_EQ(b->FillColor(), 3);
  b->SetFontName("Courier New");
  b->SetFontSize(12);
  EXPECT_EQ(b->FontName(), "Courier New");
  EXPECT_EQ(b->FontBold(), 1);
  // Changing the font of b must not alter the record it shared with a, while b keeps the bold it
  // already had.
  EXPECT_EQ(a->FontName(), "Arial");
}

TEST(XlsModel, NotifyRulesOfFillColour) {
  TWorkbook book(1);
  TSheet& sheet = *book.Sheets().GetItem(0);
  // A default cell given the automatic background stays out of the sheet;
  // given colour 5 it is listed.
  TCell* plain = sheet.Cells().GetCell(0, 0);
  plain->SetFillColor(58);
  EXPECT_FALSE(plain->Listed());
  plain->SetFillColor(5);
  EXPECT_TRUE(plain->Listed());

  // A pending cell that took colour 5 from its row, given 58: its record
  // changes but it stays pending.
  sheet.Rows().GetRow(3)->SetFillColor(5);
  TCell* pending = sheet.Cells().GetCell(3, 1);
  EXPECT_EQ(pending->FillColor(), 5);
  EXPECT_FALSE(pending->Listed());
  pending->SetFillColor(58);
  EXPECT_EQ(pending->FillColor(), 58);
  EXPECT_FALSE(pending->Listed());
  EXPECT_EQ(sheet.Cells().Count(), 1);
}

TEST(XlsModel, RowAndColumnFormatsReachCells) {
  TWorkbook book(1);
  TSheet& sheet = *book.Sheets().GetItem(0);
  TCell* existing = sheet.Cells().GetCell(2, 0);
  // Values are set first so that both cells are listed when the row is formatted; the one in row 3
  // shows that other rows are left alone.
  existing->SetValue(TXLSVariant::Double(1));
  TCell* other = sheet.Cells().GetCell(3, 0);
  other->SetValue(TXLSVariant::Double(2));

  TRow* row = sheet.Rows().GetRow(2);
  row->SetFillColor(4);
  row->SetMerged(1);  // not passed on to cells
  EXPECT_EQ(existing->FillColor(), 4);
  EXPECT_EQ(existing->Merged(), 0);
  EXPECT_EQ(other->FillColor(), 58);

  TColumn* column = sheet.Columns().GetColumn(5);
  column->SetFontBold(1);
  column->SetFillColor(6);
  // A new cell where both carry a format: the row's fill, the column's font.
  TCell* crossing = sheet.Cells().GetCell(2, 5);
  EXPECT_FALSE(crossing->Listed());
  EXPECT_EQ(crossing->FillColor(), 4);
  EXPECT_EQ(crossing->FontBold(), 1);
  // Only the column carries one: the column's record.
  TCell* underColumn = sheet.Cells().GetCell(7, 5);
  EXPECT_EQ(underColumn->XFIndex(), column->XFIndex());
  EXPECT_FALSE(underColumn->Listed());

  // While the workbook is being read, new cells keep the default format.
  book.State = 1;
  // Row 2 still carries fill 4, so in the normal state this cell would have started with the row's
  // format.
  EXPECT_EQ(sheet.Cells().GetCell(2, 6)->XFIndex(), book.CellFormats().DefaultIndex());
}

TEST(XlsModel, RowsAndColumnsSizesAndOutline) {
  TWorkbook book(1, At96());
  TSheet& sheet = *book.Sheets().GetItem(0);
  TColumn* col = sheet.Columns().GetColumn(1);
  // The numbers fit 7 pixels per character plus 5: (64 - 5) / 7 is about 8.43, and a width of 20
  // gives 20 * 7 + 5 = 145.
  EXPECT_NEAR(col->Width(), 8.43, 0.005);
  EXPECT_EQ(col->SizeInPixels(), 64);
  EXPECT_FALSE(col->Listed());
  col->SetWidth(20);
  EXPECT_EQ(col->Pixels(), 145);
  EXPECT_TRUE(col->Custom());
  EXPECT_TRUE(col->CustomSize());
  EXPECT_TRUE(col->Listed());
  EXPECT_THROW(sheet.Columns().GetColumn(256), EXLSError);

  TRow* row = sheet.Rows().GetRow(4);
  EXPECT_DOUBLE_EQ(row->Height(), 12.75);
  row->SetHeight(30);
  // Heights are in points: 30 * 96 / 72 = 40 pixels.
  EXPECT_EQ(row->Pixels(), 40);
  row->ClearCustomHeight();
  EXPECT_FALSE(row->CustomSize());
  row->Hide(false);
  EXPECT_FALSE(row->Hidden());
  row->Hide(true);
  EXPECT_EQ(row->SizeInPixels(), 0);
  // Eight raises against a top level of 7: the last one has no effect.
  for (int i = 0; i < 8; ++i) row->RaiseOutlineLevel();
  EXPECT_EQ(row->OutlineLevel(), 7);

  sheet.GroupRows(10, 12);
  EXPECT_EQ(sheet.Rows().FindRow(11)->OutlineLevel(), 1);
  // Bounds in reverse order group nothing, so the column list still holds just column 1.
  sheet.GroupColumns(3, 2);
  EXPECT_EQ(sheet.Columns().Count(), 1);
  // Row 4 plus rows 10 to 12, which grouping created and listed.
  EXPECT_EQ(sheet.Rows().Count(), 4);
  EXPECT_EQ(sheet.Rows().GetItem(0)->Index(), 4);
}

TEST(XlsModel, Ranges) {
  TWorkbook book(1);
  TSheet& sheet = *book.Sheets().GetItem(0);
  TRange* range = sheet.Ranges().Add();
  EXPECT_EQ(MensagemDe([&] { range->SetName("meu nome"); }), "Invalid range name: meu nome.");
  range->SetName("Total");
  // Rows 1 to 2 and columns 0 to 1, four cells in all. Merge lists each of them, though none has a
  // value.
  range->AddRect(1, 2, 0, 1);
  range->Merge();
  EXPECT_TRUE(range->IsMerged());
  EXPECT_EQ(sheet.Cells().Count(), 4);
  EXPECT_EQ(sheet.Cells().FindCell(2, 1)->Merged(), 1);
  EXPECT_EQ(sheet.Ranges().Count(), 1);
  EXPECT_EQ(sheet.PageSetup().PrintArea.Count(), 0);
  EXPECT_EQ(sheet.PageSetup().FirstPageNumber, -1);

  // The bytes start at offset 8 and 5 are asked for, but 2 remain, so the data is cut at the end
  // of the buffer.
  sheet.Images().AddImage(QByteArray("0123456789"), 8, 5, {});
  EXPECT_EQ(sheet.Images().GetItem(0).Data.Data(), "89");
}

TEST(XlsModel, DisplayTextDependsOnState) {
  TWorkbook book(1);
  TCell* c = book.Sheets().GetItem(0)->Cells().GetCell(0, 0);
  c->SetValue(TXLSVariant::Double(os::EncodeDate(2024, 3, 15)));
  c->SetFormatIndex(13);  // built-in number 14, "mm/dd/yy" in the list
  EXPECT_EQ(c->GetDisplayText(), "15/03/2024");  // built by code: the regional short date
  book.State = 2;
  EXPECT_EQ(c->GetDisplayText(), "03/15/24");  // read from a file: the list's picture

  c->SetValue(TXLSVariant::Double(1234.5));
  // SetFormat returns the position in the list, and that position, not the number 164, is what the
  // cell stores.
  c->SetFormatIndex(static_cast<quint16>(book.FormatStrings().SetFormat("#,##0.00", 164)));
  // The comma and point of the picture mark grouping and decimals; the text shows them with the
  // regional separators.
  EXPECT_EQ(c->GetDisplayText(), "1.234,50");
}

TEST(XlsModel, SettingsBelongToEachWorkbook) {
  // Whether this converter exists depends on how Qt was built, so the test is skipped rather than
  // failed.
  if (!QStringDecoder("windows-1251").isValid()) GTEST_SKIP() << "no Windows-1251 converter";
  TWorkbookSettings cyrillic;
  cyrillic.CodePage = 1251;
  TWorkbook a(1), b(1, cyrillic);
  // The same byte goes into both workbooks; it is decoded by each one's code page, giving U+00E0
  // in the first and U+0430 in the second.
  a.Sheets().GetItem(0)->Cells().GetCell(0, 0)->SetValue(TXLSVariant::AnsiText("\xE0"));
  b.Sheets().GetItem(0)->Cells().GetCell(0, 0)->SetValue(TXLSVariant::AnsiText("\xE0"));
  EXPECT_EQ(a.Sheets().GetItem(0)->Cells().GetItem(0)->GetDisplayText(), QString(QChar(0xE0)));
  EXPECT_EQ(b.Sheets().GetItem(0)->Cells().GetItem(0)->GetDisplayText(), QString(QChar(0x0430)));

  // A palette changed in one workbook leaves the other's alone, and a
  // cleared workbook starts from the default colours again.
  b.Palette().SetColor(3, 0x00FF00);
  EXPECT_EQ(a.Palette().Color(3), 0x0000FFu);
  EXPECT_EQ(a.Palette().NearestColor(0x0000FF), 3);
  b.Clear();
  EXPECT_EQ(b.Palette().Color(3), 0x0000FFu);
}

// The setters that take a Windows colour go through the palette's nearest
// colour (pure red is index 3); a cell is listed by them as by the colour
// setters, and by a change of Locked unless it becomes 1 (the default).
TEST(XlsModel, WindowsColourAndLockedSetters) {
  // The name labels a failure, set acts on a new cell, get reads the result back as one number,
  // and listed is the expected state afterwards. For all four borders get adds the sides, so 12
  // means 3 on each. The "locked again" case shows that returning to the default does not take a
  // cell off the list.
  struct Case {
    const char* name;
    std::function<void(TCell&)> set;
    std::function<int(const TCell&)> get;
    int value;
    bool listed;
  } const cases[] = {
      {"pattern colour", [](TCell& c) { c.SetPatternColorRGB(0x0000FF); }, [](const TCell& c) { return c.PatternColor(); },
       3, true},
      {"font colour", [](TCell& c) { c.SetFontColorRGB(0x0000FF); }, [](const TCell& c) { return c.FontColor(); }, 3,
       true},
      {"one border's colour", [](TCell& c) { c.SetBorderColorRGB(2, 0x0000FF); },
       [](const TCell& c) { return c.BorderColor(2); }, 3, true},
      {"every border's colour", [](TCell& c) { c.SetBorderColorRGB(4, 0x0000FF); },
       [](const TCell& c) { return c.BorderColor(0) + c.BorderColor(1) + c.BorderColor(2) + c.BorderColor(3); },
       4 * 3, true},
      {"unlocked", [](TCell& c) { c.SetLocked(0); }, [](const TCell& c) { return c.Locked(); }, 0, true},
      {"locked again", [](TCell& c) { c.SetLocked(0), c.SetLocked(1); }, [](const TCell& c) { return c.Locked(); }, 1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workbook for each case, so that no cell starts out listed by an earlier setter.
    TWorkbook book(1);
    TCell* cell = book.Sheets().GetItem(0)->Cells().GetCell(0, 0);
    c.set(*cell);
    EXPECT_EQ(c.get(*cell), c.value);
    EXPECT_EQ(cell->Listed(), c.listed);
  }
  // Locked set to its default value lists nothing.
  TWorkbook book(1);
  TCell* cell = book.Sheets().GetItem(0)->Cells().GetCell(0, 0);
  // Checked first, since the next call tests a setter that changes nothing only if the cell starts
  // locked.
  ASSERT_EQ(cell->Locked(), 1);
  cell->SetLocked(1);
  EXPECT_FALSE(cell->Listed());
}

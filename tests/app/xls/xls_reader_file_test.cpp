// The file object over workbooks saved by other programs: the sheets in
// order, display texts, dates around the 1900 leap day, formula texts,
// merged ranges, names, a hyperlink, a comment, a validation, a picture;
// encrypted workbooks; what the main form reads of a workbook.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/Fixtures.h"
#include "app/xls/XLSFile.h"
#include "app/xls/XLSModel.h"
#include "platform/os/DateTime.h"
#include "tests/app/xls/xls_reader_builder.h"

using namespace xls;

namespace {

// These paths are built during static initialization, before a test runs, so PastaFixtures has to
// work without any test set-up behind it.
const QString kMixed = (dvtest::PastaFixtures() + QStringLiteral("/xls/mixed.xls"));
const QString kPlain = (dvtest::PastaFixtures() + QStringLiteral("/xls/plain.xls"));
const QString kRc4User = (dvtest::PastaFixtures() + QStringLiteral("/xls/rc4_user.xls"));
const QString kRc4Default = (dvtest::PastaFixtures() + QStringLiteral("/xls/rc4_default.xls"));

// Takes zero-based row and column. An absent cell yields a marker text, so a failed lookup shows
// up as a readable mismatch and can't be confused with a cell whose display text is empty.
QString Text(TSheet& sheet, int row, int col) {
  TCell* c = sheet.Cells().FindCell(row, col);
  return c ? c->GetDisplayText() : QStringLiteral("<no cell>");
}

// A cell that holds a value without a formula yields an empty string, while an absent cell yields
// the marker. Expecting "" therefore also proves that the cell was read.
QString Formula(TSheet& sheet, int row, int col) {
  TCell* c = sheet.Cells().FindCell(row, col);
  return c ? c->GetFormula() : QStringLiteral("<no cell>");
}

QStringList SheetNames(TXLSFile& file) {
  QStringList names;
  for (int i = 0; i < file.Workbook().Sheets().Count(); ++i) names << file.Workbook().Sheets().GetItem(i)->Name();
  return names;
}

// The workbook is parsed once and the same object serves every test of this fixture. The tests
// must only read from it, because a change made in one would be visible in those that run later.
class XlsReaderMixed : public ::testing::Test {
 protected:
  // The pointer is stored before Open is called, so TearDownTestSuite can still delete the object
  // if Open throws.
  static void SetUpTestSuite() {
    file_ = new TXLSFile;
    file_->Open(kMixed);
  }
  static void TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
  }
  // The name has to be that of a sheet in the mixed workbook, since the result of the lookup is
  // dereferenced directly.
  TSheet& Sheet(const QString& name) { return *file_->Workbook().SheetByName(name); }
  static TXLSFile* file_;
};
TXLSFile* XlsReaderMixed::file_ = nullptr;

}  // namespace

TEST_F(XlsReaderMixed, SheetsInWorkbookOrderWithTheHiddenOne) {
  // Stops here when the shared open failed, because the checks below would otherwise look up
  // sheets that were never read.
  ASSERT_TRUE(file_->Opened());
  EXPECT_EQ(SheetNames(*file_),
            (QStringList{"Dados", QString::fromUtf8("Gráfico"), "Oculta", QString::fromUtf8("Fórmulas"), "Outra"}));
  EXPECT_TRUE(Sheet("Dados").Visible);
  EXPECT_FALSE(Sheet("Oculta").Visible);
  // The chart embedded in "Gráfico" does not take a sheet index: the cells
  // after it land in their own sheets.
  EXPECT_EQ(Text(Sheet("Oculta"), 0, 0), "escondida");
  EXPECT_EQ(Text(Sheet("Outra"), 0, 0), "depois");
  EXPECT_EQ(Text(Sheet(QString::fromUtf8("Gráfico")), 3, 1), "30");
  // A count of zero means the reader passed over no record in the whole workbook, the embedded
  // chart included.
  EXPECT_EQ(file_->SkippedRecords(), 0);
}

TEST_F(XlsReaderMixed, ValuesAndDisplayTexts) {
  TSheet& d = Sheet("Dados");
  EXPECT_EQ(Text(d, 0, 0), QString::fromUtf8("Código"));
  EXPECT_EQ(Text(d, 1, 0), "12");
  // The display text uses a decimal comma, so the stored number 12.5 reads as "12,5".
  EXPECT_EQ(Text(d, 1, 1), "12,5");
  EXPECT_EQ(Text(d, 1, 2), "16/03/2024");
  // The display text alone could come from a text cell. The kind proves that the value itself was
  // read as a date.
  EXPECT_EQ(d.Cells().FindCell(1, 2)->Value().Kind(), varDate);
  EXPECT_EQ(Text(d, 1, 3), QString::fromUtf8("Ação 1"));
  // The trailing zero comes from the cell's number format: the value 1234.5 is shown with two
  // decimals.
  EXPECT_EQ(Text(Sheet(QString::fromUtf8("Fórmulas")), 4, 3), "1234,50");
}

TEST_F(XlsReaderMixed, SerialsAroundThe1900LeapDay) {
  TSheet& f = Sheet(QString::fromUtf8("Fórmulas"));
  // Rows 0 to 3 of column D hold serials 59 to 62. Excel counts a 29 February 1900 that never
  // existed as serial 60, so the reader gives 60 the same date as 61, 1 March. Serial 59 stays 28
  // February and 62 becomes 2 March.
  struct {
    int row;
    int y, m, d;
  } cases[] = {{0, 1900, 2, 28}, {1, 1900, 3, 1}, {2, 1900, 3, 1}, {3, 1900, 3, 2}};
  for (const auto& c : cases) {
    TCell* cell = f.Cells().FindCell(c.row, 3);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->Value().Kind(), varDate) << c.row;
    // Whole days are exactly representable as doubles, so this can be an exact comparison. The
    // message rebuilds the serial from the row, for example 59 + 1 = 60.
    EXPECT_EQ(cell->Value().AsDouble(), os::EncodeDate(c.y, c.m, c.d)) << "serial " << 59 + c.row;
  }
  EXPECT_EQ(Text(f, 0, 3), "28/02/1900");
  EXPECT_EQ(Text(f, 1, 3), "01/03/1900");
  EXPECT_EQ(Text(f, 2, 3), "01/03/1900");
}

TEST_F(XlsReaderMixed, FormulaTextsWithTheListSeparator) {
  TSheet& f = Sheet(QString::fromUtf8("Fórmulas"));
  EXPECT_EQ(Formula(f, 0, 2), "SUM(A1:B2)");
  EXPECT_EQ(Text(f, 0, 2), "100");
  EXPECT_EQ(Formula(f, 1, 2), "'Dados'!A2");
  EXPECT_EQ(Formula(f, 2, 2), "IF(A1>5;\"alto\";\"baixo\")");
  EXPECT_EQ(Text(f, 2, 2), "alto");  // the text result of a STRING record
  // The decimal comma inside the number is independent of the semicolon that separates arguments,
  // which is why both can appear in one formula, as in "A1*1,5" and the ROUND call below.
  EXPECT_EQ(Formula(f, 3, 2), "A1*1,5");
  EXPECT_EQ(Formula(f, 4, 2), "ROUND(B1/3;2)");
  EXPECT_EQ(Text(f, 4, 2), "6,67");
  // A unary minus is not understood: the formula is dropped, the value kept.
  EXPECT_EQ(Formula(f, 5, 2), "");
  // The text here comes from the result stored with the cell, so losing the formula text doesn't
  // lose the number.
  EXPECT_EQ(Text(f, 5, 2), "-10");
  EXPECT_EQ(Formula(f, 6, 2), "CONCATENATE(\"a\";\"b\")");
  EXPECT_EQ(Text(f, 6, 2), "ab");
  // A formula made of a defined name alone shows the name, not the cells it covers.
  EXPECT_EQ(Formula(f, 7, 2), "Faixa");
  // The own workbook's names and sheets are emptied after the formula pass.
  EXPECT_EQ(file_->Workbook().LinkTable().OwnDocument().Names.size(), 0u);
}

TEST_F(XlsReaderMixed, MergedRangesNamesAndPrintSettings) {
  TSheet& f = Sheet(QString::fromUtf8("Fórmulas"));
  TRange* merged = nullptr;
  TRange* named = nullptr;
  // Merged areas and named ranges live in one list per sheet, so they are told apart by IsMerged
  // and by name rather than by position.
  for (int i = 0; i < f.Ranges().Count(); ++i) {
    if (f.Ranges().GetItem(i)->IsMerged()) merged = f.Ranges().GetItem(i);
    if (f.Ranges().GetItem(i)->Name() == "Faixa") named = f.Ranges().GetItem(i);
  }
  ASSERT_TRUE(merged);
  const TRangeRect m = merged->GetRect(0);
  // Bounds are zero-based and inclusive: rows 0 to 1 and columns 4 to 5 are E1:F2.
  EXPECT_EQ((std::vector<int>{m.Row1, m.Row2, m.Col1, m.Col2}), (std::vector<int>{0, 1, 4, 5}));
  // Looks at F2, the bottom right corner of the merged area, to show that the mark reaches beyond
  // its first cell.
  EXPECT_EQ(f.Cells().FindCell(1, 5)->Merged(), 1);
  ASSERT_TRUE(named);
  const TRangeRect n = named->GetRect(0);
  EXPECT_EQ((std::vector<int>{n.Row1, n.Row2, n.Col1, n.Col2}), (std::vector<int>{0, 1, 0, 1}));
  ASSERT_EQ(f.PageSetup().PrintArea.Count(), 1);
  // Last row 9 and last column 3 put the end of the print area at D10.
  EXPECT_EQ(f.PageSetup().PrintArea.GetRect(0).Row2, 9);
  EXPECT_EQ(f.PageSetup().PrintArea.GetRect(0).Col2, 3);
  // First and last are both 0 when a single title row repeats. A value of -1, as for the columns
  // below, means that no title is set.
  EXPECT_EQ(f.PageSetup().TitleRowFirst, 0);
  EXPECT_EQ(f.PageSetup().TitleRowLast, 0);
  EXPECT_EQ(f.PageSetup().TitleColumnFirst, -1);
}

TEST_F(XlsReaderMixed, LayoutOfTheSheets) {
  TSheet& d = Sheet("Dados");
  ASSERT_TRUE(d.Columns().FindColumn(3));
  // The widths are compared with each other instead of with fixed numbers, so the test holds
  // whatever unit Width uses.
  EXPECT_GT(d.Columns().FindColumn(3)->Width(), d.Columns().FindColumn(0)->Width());
  ASSERT_TRUE(d.Rows().FindRow(0));
  EXPECT_TRUE(d.Rows().FindRow(0)->CustomSize());
  EXPECT_NEAR(d.Rows().FindRow(0)->Height(), 22.7, 0.1);
  // A chart embedded in a sheet brings page settings of its own; the
  // sheet around it keeps its own margins.
  TSheet& g = Sheet(QString::fromUtf8("Gráfico"));
  EXPECT_NEAR(g.PageSetup().HeaderMargin, 0.7875, 1e-9);
  EXPECT_EQ(g.PageSetup().HeaderCenter, d.PageSetup().HeaderCenter);
  // Without this check the equality above would also pass if both headers had been read as empty.
  EXPECT_FALSE(d.PageSetup().HeaderCenter.isEmpty());
}

TEST_F(XlsReaderMixed, HyperlinkCommentValidationAndPicture) {
  TSheet& f = Sheet(QString::fromUtf8("Fórmulas"));
  TCell* link = f.Cells().FindCell(9, 0);
  ASSERT_TRUE(link);
  // The address and the shown text are separate: the cell A10 displays "Site" while the link keeps
  // its full target.
  EXPECT_EQ(link->GetHyperlink(), "https://example.com/datavarro");
  EXPECT_EQ(link->GetHyperlinkKind(), 1);
  EXPECT_EQ(link->GetDisplayText(), "Site");

  ASSERT_EQ(f.Comments().Count(), 1);
  const TCellComment* note = f.Comments().GetItem(0);
  EXPECT_EQ(note->Row(), 0);
  EXPECT_EQ(note->Col(), 0);
  EXPECT_EQ(note->Text(), QString::fromUtf8("Comentário de teste"));
  // The comment text has 19 characters, so a first run of "1-19" covers all of it, counted from 1
  // and with both ends included.
  EXPECT_TRUE(note->Formatting().startsWith("1-19("));
  EXPECT_GT(note->Width(), 0);

  ASSERT_EQ(f.Validations().Count(), 2);
  const TCellValidation* list = f.Validations().GetItem(0);
  EXPECT_EQ(list->Kind, 4);
  // The items of a list validation are joined by a NUL character. It is added as a QChar because
  // fromUtf8 on a plain literal would stop at the first NUL.
  EXPECT_EQ(list->Formula1, QString::fromUtf8("sim") + QChar(0) + QString::fromUtf8("não"));
  const TCellValidation* whole = f.Validations().GetItem(1);
  EXPECT_EQ(whole->Kind, 1);
  EXPECT_EQ(whole->Operator, 1);
  // The two formulas carry the lower and upper bound as text, matching the error text "Entre 1 e
  // 10".
  EXPECT_EQ(whole->Formula1, "1");
  EXPECT_EQ(whole->Formula2, "10");
  EXPECT_EQ(whole->ErrorTitle, "Valor");
  EXPECT_EQ(whole->ErrorText, "Entre 1 e 10");
  EXPECT_EQ(whole->PromptTitle, "");

  ASSERT_EQ(f.Images().Count(), 1);
  // The image data begins with the PNG signature, so the picture's own bytes were extracted
  // without the drawing headers that surround them in the workbook.
  EXPECT_TRUE(f.Images().GetItem(0).Data.Data().startsWith("\x89PNG"));
  EXPECT_GT(f.Images().GetItem(0).Anchor.Width, 0);
}

// A new object already has one default sheet although nothing is opened, whereas Clear leaves no
// sheets at all. Code that follows Clear can't count on a sheet 0.
TEST(XlsReaderFile, FreshObjectAndReopening) {
  TXLSFile file;
  EXPECT_FALSE(file.Opened());
  EXPECT_EQ(SheetNames(file), QStringList{"Sheet1"});
  EXPECT_EQ(file.ListSeparator(), QLatin1Char(';'));
  file.Open(kPlain);
  EXPECT_TRUE(file.Opened());
  EXPECT_EQ(SheetNames(file), (QStringList{"Dados", "Outra"}));
  file.Open(kMixed);  // a second open replaces the contents
  // The count is 5 and not 7, so the two sheets of the first workbook are gone.
  EXPECT_EQ(file.Workbook().Sheets().Count(), 5);
  file.Clear();
  EXPECT_FALSE(file.Opened());
  EXPECT_EQ(file.Workbook().Sheets().Count(), 0);
}

// The file object's code page and list separator are its workbook's: the
// formula texts of the next open take the separator.
TEST(XlsReaderFile, CodePageAndListSeparatorOfTheObject) {
  TXLSFile file;
  // Both settings are made before Open, because the separator is used while formula tokens are
  // turned into text during the open.
  file.SetCodePage(1252);
  file.SetListSeparator(QLatin1Char(','));
  EXPECT_EQ(file.CodePage(), 1252u);
  EXPECT_EQ(file.ListSeparator(), QLatin1Char(','));
  EXPECT_EQ(file.Workbook().Settings().CodePage, 1252u);
  file.Open(kMixed);
  TSheet& f = *file.Workbook().SheetByName(QString::fromUtf8("Fórmulas"));
  EXPECT_EQ(Formula(f, 2, 2), "IF(A1>5,\"alto\",\"baixo\")");
  EXPECT_EQ(TXLSFile().ListSeparator(), QLatin1Char(';'));  // another object keeps its own
}

// Three kinds of failure are covered: a missing file, a file that is no compound document, and a
// compound document without the expected stream. Each has its own message.
TEST(XlsReaderFile, FailedOpensLeaveNoSheets) {
  QTemporaryDir dir;
  const QString text = dir.filePath("texto.xls");
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("isto nao e uma planilha\n");
  // Closing flushes the text to disk and releases the file, so that Open below finds the complete
  // contents.
  t.close();
  const QString biff5 = dir.filePath("biff5.xls");
  QFile b(biff5);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  // The contents come from the same builder as a readable workbook, but sit in a stream called
  // "Book", the name used by Excel 5 and 95. The stream name alone is enough to reject the file.
  b.write(xlstest::Compound(xlstest::Workbook({"A"}, {}, {{}}), "Book"));
  b.close();

  struct {
    QString path, message;
  } cases[] = {
      {dir.filePath("falta.xls"), "Can not open a file (probably it is already opened or does not exist)"},
      // A file that is there but is no workbook is told so.
      {text, "File is not an Excel 97-2003 workbook"},
      {biff5, "Stream not found: Workbook. File format is not Excel 97 or higher."},
  };
  for (const auto& c : cases) {
    TXLSFile file;
    // MensagemDe runs the lambda and gives back the message of the exception it raises, or an
    // empty string when none is raised.
    EXPECT_EQ(MensagemDe([&] { file.Open(c.path); }), c.message) << c.path.toStdString();
    EXPECT_FALSE(file.Opened());
    // A fresh object starts with one sheet, so zero shows that a failed open also removes that
    // default sheet.
    EXPECT_EQ(file.Workbook().Sheets().Count(), 0);
  }
}

TEST(XlsReaderFile, EncryptedWorkbooks) {
  {
    TXLSFile file;
    file.OpenWithPassword(kRc4User, "datavarro");
    TSheet& s = *file.Workbook().Sheets().GetItem(0);
    EXPECT_EQ(s.Name(), "Cifrada");
    // Row 299 lies deep in the stream. RC4 in this format changes its key every 1024 bytes, so
    // this text is right only if the rekeying stayed in step over many blocks.
    EXPECT_EQ(Text(s, 299, 0), "Texto da linha 299");
    // The numbers follow the row: 299 * 1.5 = 448.5.
    EXPECT_EQ(Text(s, 299, 1), "448,5");
  }
  // A missing password and a wrong one end in the same message, so a caller can't tell them apart
  // by it.
  for (const QString& wrong : {QString(), QStringLiteral("errada")}) {
    TXLSFile file;
    EXPECT_EQ(MensagemDe([&] { file.OpenWithPassword(kRc4User, wrong); }),
              "Error: file is protected, and password is invalid!");
    EXPECT_FALSE(file.Opened());
  }
  {
    TXLSFile file;
    // This password has 16 characters, one more than the limit, and is refused for its length
    // instead of being reported as wrong.
    EXPECT_EQ(MensagemDe([&] { file.OpenWithPassword(kRc4User, "1234567890123456"); }),
              "File protection password must have 0-15 characters.");
  }
  // Encrypted with the file format's default password: no password needed,
  // and a wrong one still opens it.
  for (const QString& given : {QString(), QStringLiteral("errada")}) {
    TXLSFile file;
    file.OpenWithPassword(kRc4Default, given);
    EXPECT_EQ(Text(*file.Workbook().Sheets().GetItem(0), 10, 0), "Texto da linha 10");
  }
}

TEST(XlsReaderFile, ProgressReachesTheEndOfTheStream) {
  TXLSFile file;
  // Starting below zero lets a first report of 0 pass as an increase.
  double last = -1;
  bool increasing = true;
  file.OnProgress = [&](double f) {
    // Equal reports in a row are accepted; just a step backwards fails the test.
    if (f < last) increasing = false;
    last = f;
  };
  file.Open(kMixed);
  EXPECT_TRUE(increasing);
  EXPECT_DOUBLE_EQ(last, 1.0);
}

// ---------------------------------------------------------------------------
// What the main form reads

TEST(XlsReaderMainForm, SheetNamesAndTypedColumns) {
  EXPECT_EQ(ReadSheetNames(kMixed),
            (QStringList{"Dados", QString::fromUtf8("Gráfico"), "Oculta", QString::fromUtf8("Fórmulas"), "Outra"}));
  // The sheet is chosen by its zero-based index, so 0 is "Dados". The first row gives the column
  // names and the values below give the types.
  const std::vector<TSheetColumn> columns = ReadSheetColumns(kMixed, 0);
  // The loop below indexes expected by the size of columns, so a different count has to stop the
  // test here.
  ASSERT_EQ(columns.size(), 4u);
  const struct {
    int col;
    QString name;
    TSheetColumnType type;
  } expected[] = {{0, QString::fromUtf8("Código"), TSheetColumnType::Integer},
                  {1, QString::fromUtf8("Preço"), TSheetColumnType::Float},
                  {2, QString::fromUtf8("Emissão"), TSheetColumnType::DateTime},
                  {3, "Nome", TSheetColumnType::Text}};
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].Col, expected[i].col);
    EXPECT_EQ(columns[i].Name, expected[i].name);
    EXPECT_EQ(columns[i].Type, expected[i].type) << i;
  }
  EXPECT_EQ(MensagemDe([] { ReadSheetColumns((dvtest::PastaFixtures() + QStringLiteral("/xls/nao_existe.xls")), 0); }),
            QString::fromUtf8("Arquivo não existe."));
  // The workbook has five sheets with indexes 0 to 4, which makes 5 the first index out of range.
  EXPECT_EQ(MensagemDe([] { ReadSheetColumns(kMixed, 5); }), "List index (5) out of bounds !");
}

TEST(XlsReaderMainForm, ColumnTypesFollowTheValueAndItsFormat) {
  TWorkbook book(1);
  book.State = 2;
  TSheet& s = *book.Sheets().GetItem(0);
  // IndexOfNumber turns a built-in format number into its place in this workbook's format table,
  // and that place is what SetFormatIndex takes.
  const int twoDecimals = book.FormatStrings().IndexOfNumber(2);  // "0.00"
  const int percent = book.FormatStrings().IndexOfNumber(9);      // "0%"
  const int noDecimals = book.FormatStrings().IndexOfNumber(1);   // "0"
  // A number counts as Integer when it is whole and its format shows neither decimals nor a
  // percentage. So 12 is Integer without a format but Float under "0.00", and 1 under "0%" is
  // Float. Digits stored as text stay Text, and so do booleans.
  struct {
    TXLSVariant value;
    int format;
    TSheetColumnType type;
  } cases[] = {
      {TXLSVariant::Double(12), 0, TSheetColumnType::Integer},
      {TXLSVariant::Double(12.5), 0, TSheetColumnType::Float},
      {TXLSVariant::Double(1234.5), noDecimals, TSheetColumnType::Float},  // shown as 1235, still a fraction
      {TXLSVariant::Double(12), twoDecimals, TSheetColumnType::Float},
      {TXLSVariant::Double(1), percent, TSheetColumnType::Float},
      {TXLSVariant::Double(-7), noDecimals, TSheetColumnType::Integer},
      {TXLSVariant::DateTime(45366), 0, TSheetColumnType::DateTime},
      {TXLSVariant::WideText("12"), 0, TSheetColumnType::Text},
      {TXLSVariant::Boolean(true), 0, TSheetColumnType::Text},
  };
  int col = 0;
  for (const auto& c : cases) {
    // Each case gets a column of its own with a distinct header, C0, C1 and so on, because blank
    // or repeated headers raise an error.
    s.Cells().GetCell(0, col)->SetValue(TXLSVariant::WideText(QStringLiteral("C%1").arg(col)));
    TCell* cell = s.Cells().GetCell(1, col);
    cell->SetValue(c.value);
    // A format of 0 in the table means that the test sets none and the cell keeps what it has
    // after SetValue.
    if (c.format) cell->SetFormatIndex(static_cast<quint16>(c.format));
    ++col;
  }
  const std::vector<TSheetColumn> columns = SheetColumns(s);
  ASSERT_EQ(columns.size(), std::size(cases));
  for (size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i].Type, cases[i].type) << i;
}

TEST(XlsReaderMainForm, BlankAndRepeatedHeaderNames) {
  // Each pair is a header and whether a value stands below it. The helper returns the error
  // message of SheetColumns, or an empty string if the headers are accepted.
  auto columnsOf = [](const std::vector<std::pair<QString, bool>>& headers) {
    TWorkbook book(1);
    TSheet& s = *book.Sheets().GetItem(0);
    for (size_t c = 0; c < headers.size(); ++c) {
      // A null string creates no header cell, while "  " creates one that holds just spaces. Both
      // must be reported as a column without a name.
      if (!headers[c].first.isNull()) s.Cells().GetCell(0, static_cast<int>(c))->SetValue(TXLSVariant::WideText(headers[c].first));
      if (headers[c].second) s.Cells().GetCell(1, static_cast<int>(c))->SetValue(TXLSVariant::Double(1));
    }
    return MensagemDe([&] { SheetColumns(s); });
  };
  EXPECT_EQ(columnsOf({{"A", true}, {"  ", true}}),
            QString::fromUtf8("A coluna B da primeira linha da planilha está sem nome."));
  EXPECT_EQ(columnsOf({{"A", true}, {QString(), true}}),
            QString::fromUtf8("A coluna B da primeira linha da planilha está sem nome."));
  // Names are compared after trimming and without regard to case, so " nome " collides with
  // "Nome". The message quotes the later one, trimmed.
  EXPECT_EQ(columnsOf({{"Nome", true}, {" nome ", true}}),
            QString::fromUtf8("O nome de coluna \"nome\" se repete na primeira linha da planilha."));
  // A header over no value, and no header over no value, make no field.
  EXPECT_EQ(columnsOf({{"A", true}, {"A", false}, {QString(), false}}), QString());  // nothing raised
}

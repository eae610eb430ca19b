// Hyperlinks, validations, comments, sheet layout records and drawings
// (pictures and comment boxes) of a read workbook.
#include <gtest/gtest.h>

#include "platform/xls/XLSDrawing.h"
#include "platform/xls/XLSFormulas.h"
#include "platform/xls/XLSLayout.h"
#include "platform/xls/XLSModel.h"
#include "tests/app/xls/xls_reader_builder.h"

using namespace xls;
using namespace xlstest;

namespace {

// Builds hyperlink, validation, layout and Office drawing records byte by byte and checks what the
// readers make of them. The helpers work from the inside out, each prefixing a body with the
// length it has just measured, so nested sizes stay consistent. Some tests open a whole compound
// file, which also covers how records depend on one another; others call a reader directly, so
// that its exceptions reach the test. Pictures live in a workbook-wide store and shapes name them
// by a number from 1. A comment needs its shape, object, text and note records together.
const QByteArray kUrlMoniker = QByteArray::fromHex("e0c9ea79f9bace118c8200aa004ba90b");
// The sixteen bytes after the fixed part of a link choose how the rest is laid out; these
// introduce a short path and an optional long one.
const QByteArray kFileMoniker = QByteArray::fromHex("0303000000000000c000000000000046");

// The fixed part of an HLINK body: the cell area, the class id, the stream
// version and the flags.
QByteArray LinkHead(quint16 r1, quint16 r2, quint16 c1, quint16 c2, quint32 flags) {
  // The fixed part takes 8 + 16 + 4 + 4 = 32 bytes. The class id is filler, and the links are
  // still read with it.
  return W(r1) + W(r2) + W(c1) + W(c2) + QByteArray(16, '\x11') + L(2) + L(flags);
}
// The count is in characters and includes the closing zero: "Plan2!A1" is stored with 9.
QByteArray Counted(const QString& s) { return L(static_cast<quint32>(s.size() + 1)) + U16(s) + W(0); }
QByteArray UrlLink(quint16 r1, quint16 r2, quint16 c1, quint16 c2, const QString& url) {
  // Here the length is in bytes, not characters, and includes the two-byte zero, so an address of
  // 21 characters is stored with 44.
  return LinkHead(r1, r2, c1, c2, 0x03) + kUrlMoniker + L(static_cast<quint32>(2 * url.size() + 2)) + U16(url) + W(0);
}
QByteArray FileLink(const QByteArray& shortPath, const QString& longPath) {
  // The short path is 8-bit text whose count includes its closing zero. The 24 bytes after it are
  // fixed and stand before the size of the long path.
  QByteArray b = LinkHead(0, 0, 0, 0, 0x01) + kFileMoniker + W(0) + L(static_cast<quint32>(shortPath.size() + 1)) +
                 shortPath + B(0) + W(0xDEAD) + W(3) + QByteArray(20, '\0');
  // A size of zero says that no long path follows.
  if (longPath.isEmpty()) return b + L(0);
  const QByteArray wide = U16(longPath);
  // The outer size covers the inner length (4 bytes), a two-byte value and the text. A path of 4
  // characters takes 8 bytes, so the two sizes are 14 and 8. No closing zero is written.
  return b + L(static_cast<quint32>(6 + wide.size())) + L(static_cast<quint32>(wide.size())) + W(3) + wide;
}

// A DV body with the given flags, four texts, two formulas and one range.
QByteArray Validation(quint32 flags, const QByteArray& formula1, const QByteArray& formula2 = {},
                      const QString& errorTitle = {}) {
  // An empty text is stored as one 8-bit zero character with a count of 1, not as a count of 0,
  // and must be read back as empty.
  auto text = [](const QString& s) {
    return s.isEmpty() ? W(1) + B(0) + B(0) : W(static_cast<quint16>(s.size())) + B(1) + U16(s);
  };
  // The texts are prompt title, error title, prompt and error message. Each formula has its size
  // and two unused bytes before its tokens. The single range is rows 4 to 6 of column 1, and
  // relative references count from its first cell.
  return L(flags) + text({}) + text(errorTitle) + text({}) + text({}) + W(static_cast<quint16>(formula1.size())) +
         W(0) + formula1 + W(static_cast<quint16>(formula2.size())) + W(0) + formula2 + W(1) + W(4) + W(6) + W(1) +
         W(1);
}

// Office drawing records.
QByteArray Odraw(quint16 type, quint16 instance, quint8 version, const QByteArray& body) {
  // The first word packs the version into the low 4 bits and the instance above them: instance 5
  // with version 2 gives 0x52. The length leaves out this 8-byte header.
  return W(static_cast<quint16>((instance << 4) | version)) + W(type) + L(static_cast<quint32>(body.size())) + body;
}
// Version 0xF marks a record whose body is a series of further records.
QByteArray Container(quint16 type, const QByteArray& children) { return Odraw(type, 0, 0xF, children); }
// A picture store entry holding a JPEG (type 5) or DIB (type 7) of the given bytes.
QByteArray StoreEntry(quint8 type, const QByteArray& data) {
  // A 16-byte id and one tag byte come before the picture bytes, so the reader must step over 17
  // bytes to reach them.
  const QByteArray blip = Odraw(type == 5 ? 0xF01D : 0xF01F, 0x46A, 0, QByteArray(16, '\x22') + B(0xFF) + data);
  // The fixed part of an entry is 36 bytes, and the picture record follows it directly.
  return Odraw(0xF007, type, 2,
               B(type) + B(type) + QByteArray(16, '\x22') + W(0xFF) + L(static_cast<quint32>(blip.size())) + L(1) +
                   L(0) + B(0) + B(0) + B(0) + B(0) + blip);
}
QByteArray Anchor(quint16 c1, quint16 dx1, quint16 r1, quint16 dy1, quint16 c2, quint16 dx2, quint16 r2, quint16 dy2) {
  // After a flag word come two corners, each as column, offset, row, offset. Horizontal offsets
  // are in 1/1024 of the column's width and vertical ones in 1/256 of the row's height, so 512 and
  // 128 both mean half.
  return Odraw(0xF010, 0, 0, W(0) + W(c1) + W(dx1) + W(r1) + W(dy1) + W(c2) + W(dx2) + W(r2) + W(dy2));
}
// One shape: its type, the picture index (0: no property) and its anchor.
QByteArray Shape(quint16 shapeType, quint32 picture, const QByteArray& anchor) {
  // The shape record must come before the anchor, because an anchor with no shape to belong to is
  // dropped.
  QByteArray children = Odraw(0xF00A, shapeType, 2, L(1024) + L(0xA00));
  // Picture numbers start at 1, which leaves 0 free to mean that the property is not written.
  if (picture) children += Odraw(0xF00B, 1, 3, W(0x4104) + L(picture));
  return Container(0xF004, children + anchor + Odraw(0xF011, 0, 0, {}));
}
QByteArray Obj(quint16 objectType, quint16 id) {
  // The common part declares 0x12 = 18 bytes: type, id and flags of 2 bytes each and 12 of filler.
  // The id is what a NOTE record uses to find its box.
  return Rec(OBJ, W(0x15) + W(0x12) + W(objectType) + W(id) + W(0x6011) + QByteArray(12, '\0') + W(0) + W(0));
}

}  // namespace

TEST(XlsReaderExtras, Hyperlinks) {
  // Each link after the first has a row of its own, so its outcome can be read from that row's
  // cell.
  const QByteArray records =
      Label(0, 0, "Site") + Rec(HLINK, UrlLink(0, 1, 0, 1, "https://example.com/x")) +
      Rec(HLINK, LinkHead(3, 3, 0, 0, 0x0103) + Counted("\\\\servidor\\dados\\b.xls")) +
      Rec(HLINK, LinkHead(4, 4, 0, 0, 0x08) + Counted("Plan2!A1")) +
      Rec(HLINK, LinkHead(5, 5, 0, 0, 0x00) + Counted("Plan2!A1")) +            // no location flag: nothing
      Rec(HLINK, LinkHead(6, 6, 0, 0, 0x03) + QByteArray(16, '\x33') + L(0)) +    // unknown moniker: skipped
      Rec(HLINK, LinkHead(7, 7, 0, 0, 0x03) + kUrlMoniker + L(4000) + U16("x"));  // length beyond the body
  Opened o(Workbook({"S"}, {}, {records}));
  // A link over an area goes to each cell in it. Only (0,0) has a label, so the other three cells
  // exist because of the link.
  for (int r = 0; r <= 1; ++r)
    for (int c = 0; c <= 1; ++c) {
      TCell* cell = o.Cell(0, r, c);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->GetHyperlink(), "https://example.com/x");
      EXPECT_EQ(cell->GetHyperlinkKind(), 1);
    }
  EXPECT_EQ(o.Cell(0, 0, 0)->GetDisplayText(), "Site");
  EXPECT_EQ(o.Cell(0, 1, 1)->GetDisplayText(), "https://example.com/x");  // an empty cell shows the address
  EXPECT_EQ(o.Cell(0, 0, 0)->FontColor(), 5);
  EXPECT_EQ(o.Cell(0, 0, 0)->FontUnderline(), 1);
  // Kind 3 is a network path and kind 4 a place in a workbook; kind 1 above is a URL, and kind 2
  // below a file path.
  EXPECT_EQ(o.Cell(0, 3, 0)->GetHyperlink(), "\\\\servidor\\dados\\b.xls");
  EXPECT_EQ(o.Cell(0, 3, 0)->GetHyperlinkKind(), 3);
  EXPECT_EQ(o.Cell(0, 4, 0)->GetHyperlink(), "Plan2!A1");
  EXPECT_EQ(o.Cell(0, 4, 0)->GetHyperlinkKind(), 4);
  EXPECT_FALSE(o.Cell(0, 5, 0));
  EXPECT_FALSE(o.Cell(0, 6, 0));
  EXPECT_FALSE(o.Cell(0, 7, 0));
  // The unknown moniker and the overlong length are counted as skipped. The link without a
  // location flag is not: it is read and simply has no target.
  EXPECT_EQ(o.file.SkippedRecords(), 2);

  // File monikers: the long UTF-16 path wins unless it is shorter.
  const THyperlinkRecord longer = ReadHyperlink(FileLink("C:\\DOCS~1\\a.xls", QString::fromUtf8("C:\\Documentos\\ação.xls")), 0);
  EXPECT_EQ(longer.Kind, 2);
  EXPECT_EQ(longer.Target, QString::fromUtf8("C:\\Documentos\\ação.xls"));
  EXPECT_EQ(ReadHyperlink(FileLink("C:\\pasta\\a.xls", "C:\\a"), 0).Target, "C:\\pasta\\a.xls");
  EXPECT_EQ(ReadHyperlink(FileLink("C:\\pasta\\a.xls", {}), 0).Target, "C:\\pasta\\a.xls");
  // One byte less than the 32 of the fixed part, so the link is refused before any field is used.
  EXPECT_EQ(MensagemDe([] { ReadHyperlink(QByteArray(31, '\0'), 0); }), "Invalid data. Error in hyperlink.");
}

TEST(XlsReaderExtras, Validations) {
  TXLSLinkTable links;
  // The last argument is the separator the parser puts between function arguments.
  TPtgParser parser(&links, 0, QLatin1Char(';'));
  // An explicit list, error style bits 3, operator "equal", no drop-down.
  TCellValidation list;
  ReadValidation(Validation(0x03 | 0x80 | 0x30 | 0x100 | 0x200 | (2u << 20),
                            B(0x17) + B(5) + B(0) + QByteArray("a\0b\0c", 5)),
                 list, parser, false, 0, 0);
  // Kind is not the file's type number: type 3 with the explicit-list bit 0x80 gives 4 and type 7
  // gives 8, while types 1 and 2 keep their numbers.
  EXPECT_EQ(list.Kind, 4);
  // The style bits hold 3, which is no known style, so the result falls back to 0.
  EXPECT_EQ(list.ErrorStyle, 0);
  // Operators are stored from 0 but kept from 1: 2 in the file becomes 3, and "between", 0 in the
  // file, becomes 1 further down.
  EXPECT_EQ(list.Operator, 3);
  EXPECT_TRUE(list.IgnoreBlank);
  // Bit 0x200 suppresses the drop-down, so the field holds its inverse.
  EXPECT_FALSE(list.ShowDropDown);
  EXPECT_FALSE(list.ShowInputMessage);
  EXPECT_FALSE(list.ShowErrorMessage);
  // The zero characters separate the items of the list and must stay in the text; cutting at the
  // first would leave only "a".
  EXPECT_EQ(list.Formula1, QString("a") + QChar(0) + "b" + QChar(0) + "c");
  EXPECT_EQ(list.PromptTitle, "");
  ASSERT_EQ(list.Ranges.Count(), 1);
  EXPECT_EQ(list.Ranges.GetRect(0).Row1, 4);
  EXPECT_EQ(list.Ranges.GetRect(0).Col2, 1);

  // Decimal between two cells relative to the first range; warning style.
  TCellValidation between;
  ReadValidation(Validation(0x02 | 0x10 | 0x40000 | 0x80000, B(0x4C) + W(0xFFFC) + B(5) + B(0xC0),
                            B(0x1E) + W(10), QString::fromUtf8("Atenção")),
                 between, parser, false, 0, 0);
  EXPECT_EQ(between.Kind, 2);
  EXPECT_EQ(between.ErrorStyle, 1);
  EXPECT_EQ(between.Operator, 1);
  EXPECT_TRUE(between.ShowInputMessage);
  EXPECT_TRUE(between.ShowErrorMessage);
  // The row offset 0xFFFC is -4 and the column offset is 5, both marked relative by 0xC0. From the
  // first cell of the range, row 4 and column 1 counted from 0, that gives row 0 and column 6,
  // which is G1.
  EXPECT_EQ(between.Formula1, "G1");
  EXPECT_EQ(between.Formula2, "10");
  EXPECT_EQ(between.ErrorTitle, QString::fromUtf8("Atenção"));

  // A formula the parser does not understand: empty, or an error when strict.
  TCellValidation custom;
  // The fourth argument is the strict switch: false leaves the formula empty and keeps the
  // validation, true throws.
  ReadValidation(Validation(0x07, B(0x1E) + W(1) + B(0x13)), custom, parser, false, 0, 0);
  EXPECT_EQ(custom.Kind, 8);
  EXPECT_EQ(custom.Formula1, "");
  EXPECT_EQ(MensagemDe([&] { ReadValidation(Validation(0x07, B(0x1E) + W(1) + B(0x13)), custom, parser, true, 0, 0); }),
            "Formula not recognized.");

  // The same kind of body, now inside a sheet's DV record, to check that the workbook reader
  // passes it on to the validations.
  Opened o(Workbook({"S"}, {}, {Rec(DV, Validation(0x01, B(0x1E) + W(1), B(0x1E) + W(9)))}));
  ASSERT_EQ(o.Sheet(0).Validations().Count(), 1);
  EXPECT_EQ(o.Sheet(0).Validations().GetItem(0)->Kind, 1);
}

TEST(XlsReaderExtras, CommentsJoinTheirListWhenSet) {
  TCellComments comments(TDisplayMetrics::ForDpi(96));
  EXPECT_EQ(MensagemDe([&] { comments.Comment(0, 256); }), "Invalid row or column number.");
  TCellComment* first = comments.Comment(1, 1);
  EXPECT_EQ(first->Width(), 128);
  EXPECT_EQ(first->Height(), 75);
  // Setting the empty text a new comment already has is no change, so it stays pending.
  first->SetText("");
  EXPECT_EQ(comments.Count(), 0);
  TCellComment* second = comments.Comment(2, 2);  // the first pending comment is freed
  // From here on the pointer to the first comment must not be used.
  second->SetAuthor("Ana");
  EXPECT_EQ(comments.Count(), 1);
  EXPECT_TRUE(second->InList());
  EXPECT_EQ(comments.Comment(2, 2), second);
  // A change of size is enough to list a comment, even without text.
  comments.Comment(3, 3)->SetWidth(10);
  EXPECT_EQ(comments.Count(), 2);
  // The default box grows with the resolution: 128 * 120 / 96 = 160.
  EXPECT_EQ(TCellComments(TDisplayMetrics::ForDpi(120)).Comment(0, 0)->Width(), 160);

  TVirtualFontTable fonts;
  // The record is filled in place and becomes an entry only with Append, so the fields must be set
  // before that call.
  TFontRecord& f = fonts.ResetCurrent();
  f.Bold = f.Italic = 1;
  f.Color = FileIndexToColor(10);  // red
  f.Size = 12;
  f.Script = 1;
  f.SetName("Tahoma");
  fonts.Append();
  TPalette palette;
  // Entry 1 is the font just appended. The colour is written with blue first, so red appears as
  // 0000FF.
  EXPECT_EQ(RunNotation(1, 5, 1, fonts, palette), "1-5(style:bi;color:0000FF;size:12;font:Tahoma;script:super;);");
  EXPECT_EQ(RunNotation(6, 9, 0, fonts, palette), "6-9(color:000000;size:10;font:Arial;);");
  // Entry 2 does not exist; the run yields no text instead of an error.
  EXPECT_EQ(RunNotation(1, 2, 2, fonts, palette), "");
}

TEST(XlsReaderExtras, RowsColumnsAndWindow) {
  TWorkbook book(1, [] {
    TWorkbookSettings s;
    s.Metrics = TDisplayMetrics::ForDpi(96);
    return s;
  }());
  // The row and column records below refer to formats 15 and 16, which a new workbook does not
  // have yet.
  for (int i = 0; i < 20; ++i) book.CellFormats().Append();
  TSheet& s = *book.Sheets().GetItem(0);
  qint64 budget = 1000;
  // The fields are row, first and last column, height in twentieths of a point, four unused bytes,
  // flags and format: a height of 300 means 15 points.
  auto row = [](quint16 index, quint16 height, quint16 flags, quint16 xf) {
    return W(index) + W(0) + W(4) + W(height) + L(0) + W(flags) + W(xf);
  };
  // Flag 0x40 marks a custom height and 0x80 a valid format. Only the low 12 bits of the last word
  // are the format, so 0x100F gives 15.
  ReadLayoutRecord(0x0208, row(1, 400, 0x00C0, 0x100F), s, budget);
  // Without flag 0x80 the format number 15 is ignored and the row keeps the default.
  ReadLayoutRecord(0x0208, row(2, 300, 0x0000, 0x000F), s, budget);
  // 0x20 hides the row and the low three bits hold the outline level, here 2.
  ReadLayoutRecord(0x0208, row(3, 255, 0x0022, 0), s, budget);
  EXPECT_EQ(s.Rows().FindRow(1)->XFIndex(), 15);
  EXPECT_TRUE(s.Rows().FindRow(1)->CustomSize());
  EXPECT_DOUBLE_EQ(s.Rows().FindRow(2)->Height(), 15.0);
  EXPECT_FALSE(s.Rows().FindRow(2)->CustomSize());
  EXPECT_EQ(s.Rows().FindRow(2)->XFIndex(), book.CellFormats().DefaultIndex());
  EXPECT_TRUE(s.Rows().FindRow(3)->Hidden());
  EXPECT_EQ(s.Rows().FindRow(3)->OutlineLevel(), 2);

  // The last column is given as 256, one past the end, and is cut to 255, so the record makes 256
  // columns. In 0x0101 bit 0 hides them and the next byte holds outline level 1.
  ReadLayoutRecord(0x007D, W(0) + W(256) + W(2560) + W(16) + W(0x0101), s, budget);
  EXPECT_EQ(s.Columns().Count(), 256);
  EXPECT_TRUE(s.Columns().FindColumn(255)->Hidden());
  EXPECT_EQ(s.Columns().FindColumn(255)->OutlineLevel(), 1);
  EXPECT_EQ(s.Columns().FindColumn(0)->XFIndex(), 16);

  // 0x0002 shows the grid lines, 0x0040 is right to left and 0x0800 the page break view; the bits
  // for headers and zeros are clear.
  ReadLayoutRecord(0x023E, W(0x0802 | 0x0040), s, budget);
  EXPECT_TRUE(s.ShowGridLines);
  EXPECT_FALSE(s.ShowRowColHeaders);
  EXPECT_FALSE(s.ShowZeros);
  EXPECT_TRUE(s.RightToLeft);
  EXPECT_TRUE(s.PageBreakPreview);
  // Only the low byte of the column count is kept, so 0x0102 gives 2.
  ReadLayoutRecord(0x0041, W(0x0102) + W(3) + QByteArray(6, '\0'), s, budget);
  EXPECT_EQ(s.FrozenColumns, 2);
  EXPECT_EQ(s.FrozenRows, 3);
  ReadLayoutRecord(0x00A0, W(3) + W(4), s, budget);
  EXPECT_EQ(s.Zoom, 75);
  // A fraction with denominator 0 is ignored, and the zoom of 3/4 read before stays.
  ReadLayoutRecord(0x00A0, W(3) + W(0), s, budget);
  EXPECT_EQ(s.Zoom, 75);
  ReadLayoutRecord(0x0867, QByteArray(19, '\0') + W(0x1234) + B(0), s, budget);
  EXPECT_EQ(s.ProtectionOptions, 0x1234);
  // Short bodies read as zeros.
  ReadLayoutRecord(0x0208, W(9), s, budget);
  // One byte is not enough for the two-byte paper size, so the field becomes 0 rather than 9.
  ReadLayoutRecord(0x00A1, B(9), s, budget);
  EXPECT_EQ(s.PageSetup().PaperSize, 0);
}

TEST(XlsReaderExtras, PageSetupHeadersAndFooters) {
  TWorkbook book(1);
  TSheet& s = *book.Sheets().GetItem(0);
  TPageSetup& p = s.PageSetup();
  // None of the page records needs any of the budget, so they must be read even when it is 0.
  qint64 budget = 0;
  // Bit 0x0002 for portrait is left out, so the page is landscape. A first page of 3 is written
  // too, and it must not be used while its own flag is clear.
  ReadLayoutRecord(0x00A1, W(9) + W(80) + W(3) + W(2) + W(1) + W(0x0001 | 0x0008 | 0x0010) + L(0) + D(0.3) + D(0.4) + W(1),
                   s, budget);
  EXPECT_EQ(p.PaperSize, 9);
  EXPECT_EQ(p.ScalePercent, 80);
  EXPECT_EQ(p.FirstPageNumber, -1);  // bit 7 clear: automatic
  EXPECT_EQ(p.FitPagesWide, 2);
  EXPECT_TRUE(p.OverThenDown);
  EXPECT_FALSE(p.Portrait);
  EXPECT_TRUE(p.BlackAndWhite);
  EXPECT_TRUE(p.Draft);
  EXPECT_DOUBLE_EQ(p.FooterMargin, 0.4);
  ReadLayoutRecord(0x0081, W(0x0040 | 0x0100), s, budget);
  EXPECT_FALSE(p.SummaryRowsBelow);
  EXPECT_TRUE(p.SummaryColumnsRight);
  // Bit 0x0100 asks for fitting to pages, which turns the percentage scale off.
  EXPECT_FALSE(p.UseScale);
  ReadLayoutRecord(0x0028, D(1.25), s, budget);
  EXPECT_DOUBLE_EQ(p.TopMargin, 1.25);
  ReadLayoutRecord(0x002B, W(1), s, budget);
  EXPECT_TRUE(p.PrintGridLines);

  // Set beforehand to show that a header without a centre section leaves the stored centre text as
  // it was.
  p.HeaderCenter = "antes";
  const QString header = "&LPágina &P&Rpalavra";
  ReadLayoutRecord(0x0014, W(static_cast<quint16>(header.size())) + B(1) + U16(header), s, budget);
  // &P is a field code, not the start of a section, so it stays in the text.
  EXPECT_EQ(p.HeaderLeft, QString::fromUtf8("Página &P"));
  EXPECT_EQ(p.HeaderRight, "palavra");
  EXPECT_EQ(p.HeaderCenter, "antes");
  ReadLayoutRecord(0x0015, W(3) + B(0) + "sem", s, budget);  // no section code: nothing stored
  EXPECT_EQ(p.FooterLeft, "");
  ReadLayoutRecord(0x0015, {}, s, budget);
  QString l, c, r;
  // Sections may come in another order than left, centre, right, and an empty one gives an empty
  // text.
  SplitHeaderFooter("&CCentro&L&RDireita", l, c, r);
  EXPECT_EQ(l, "");
  EXPECT_EQ(c, "Centro");
  EXPECT_EQ(r, "Direita");
}

TEST(XlsReaderExtras, PicturesAndCommentBoxes) {
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(40, '\x55');
  const QByteArray dib = QByteArray(40, '\x28');
  const QByteArray store = Container(0xF000, Container(0xF001, StoreEntry(5, jpeg) + StoreEntry(7, dib)));
  // The store arrives split over the group record and two CONTINUE records.
  const QByteArray globals = Rec(MSODRAWINGGROUP, store.left(30)) + Rec(CONTINUE, store.mid(30, 40)) +
                             Rec(CONTINUE, store.mid(70));
  const QString note = QString::fromUtf8("Observação");
  // Each OBJ gives the shape just before it an id. The NOTE at row 3, column 1 names object 5, the
  // comment box, whose text and two 8-byte runs follow its TXO record in CONTINUE records.
  const QByteArray sheet =
      Rec(COLINFO, W(2) + W(2) + W(2560) + W(15) + W(0)) +  // column C wider than the default
      Rec(MSODRAWING, Container(0xF002, Container(0xF003, Shape(75, 1, Anchor(1, 512, 0, 0, 3, 0, 2, 128))))) +
      Obj(8, 1) +
      Rec(MSODRAWING, Shape(75, 2, Anchor(0, 0, 5, 0, 1, 0, 6, 0))) + Obj(8, 2) +
      Rec(MSODRAWING, Shape(75, 0, Anchor(0, 0, 0, 0, 1, 0, 1, 0))) + Obj(8, 3) +          // no picture
      Rec(MSODRAWING, Shape(201, 0, Anchor(0, 0, 0, 0, 1, 0, 1, 0))) + Obj(11, 4) +        // a button
      Rec(MSODRAWING, Shape(202, 0, Anchor(2, 0, 1, 0, 4, 0, 6, 0))) + Obj(25, 5) +
      Rec(TXO, W(0x0212) + QByteArray(8, '\0') + W(static_cast<quint16>(note.size())) + W(16) + L(0)) +
      Rec(CONTINUE, B(1) + U16(note)) + Rec(CONTINUE, W(0) + W(0) + L(0) + W(10) + W(5) + L(0)) +
      Rec(NOTE, W(3) + W(1) + W(0) + W(5) + W(3) + B(0) + "Ana" + B(0));
  // A bold font (file font 5, table entry 4) for the second run.
  QByteArray fontsRecords;
  // Font number 4 is never used in this format, so the fifth record is number 5 in the file but
  // entry 4 in the table.
  for (int i = 0; i < 5; ++i)
    fontsRecords += Rec(FONT, W(200) + W(0) + W(0x7FFF) + W(i == 4 ? 700 : 400) + W(0) + B(0) + B(0) + B(0) + B(0) +
                                  B(5) + B(0) + "Arial");
  Opened o(Workbook({"S"}, fontsRecords + StandardXFs() + globals, {sheet}));
  TSheet& s = o.Sheet(0);
  // Only two of the five shapes become images: the one without a picture, the button and the
  // comment box do not.
  ASSERT_EQ(s.Images().Count(), 2);
  const TXLSImage& picture = s.Images().GetItem(0);
  EXPECT_EQ(picture.Data.Data(), jpeg);
  EXPECT_EQ(picture.Anchor.Col, 1);
  EXPECT_EQ(picture.Anchor.Row, 0);
  EXPECT_EQ(picture.Anchor.OffsetX, 32);
  const int wideColumn = s.Columns().FindColumn(2)->SizeInPixels();
  // The picture starts halfway into column 1, leaving 32 of its 64 pixels, then covers all of
  // column 2 and ends at the left edge of column 3.
  EXPECT_EQ(picture.Anchor.Width, 64 - 32 + wideColumn);
  EXPECT_EQ(picture.Anchor.Height, 17 + 17 + 8);  // two rows and half of the third, rounded half to even
  // The store holds the bitmap without its file header, so 14 bytes beginning with "BM" are put in
  // front.
  EXPECT_EQ(s.Images().GetItem(1).Data.Data(), QByteArray("\x42\x4D\x4B", 3) + QByteArray(11, '\0') + dib);

  ASSERT_EQ(s.Comments().Count(), 1);
  const TCellComment* comment = s.Comments().GetItem(0);
  EXPECT_EQ(comment->Row(), 3);
  EXPECT_EQ(comment->Col(), 1);
  EXPECT_EQ(comment->Text(), note);
  EXPECT_EQ(comment->Author(), "Ana");
  // The box reaches from the start of column 2 to the start of column 4, and from row 1 to row 6,
  // which is five rows of 17 pixels.
  EXPECT_EQ(comment->Width(), wideColumn + 64);
  EXPECT_EQ(comment->Height(), 5 * 17);
  // Runs are stored from 0 and written from 1. The second starts at 10, the length of the text,
  // and so becomes 11-11.
  EXPECT_EQ(comment->Formatting(), "1-10(color:000000;size:10;font:Arial;);11-11(style:b;color:000000;size:10;font:Arial;);");
  // Shapes that give no image are still understood, so they do not count as skipped.
  EXPECT_EQ(o.file.SkippedRecords(), 0);

  TXLSReadOptions noDrawings;
  noDrawings.ReadDrawings = false;
  Opened light(Workbook({"S"}, fontsRecords + StandardXFs() + globals, {sheet}), noDrawings);
  EXPECT_EQ(light.Sheet(0).Images().Count(), 0);
  // Comments go along with the pictures, because their boxes and texts come from the drawing
  // records.
  EXPECT_EQ(light.Sheet(0).Comments().Count(), 0);
}

TEST(XlsReaderExtras, DrawingDataOnItsOwn) {
  TMSOData data;
  // The second entry has the 36 fixed bytes and no picture. It still takes a place in the store,
  // since dropping it would shift the numbers that shapes use.
  data.ReadDrawingGroup(Container(0xF000, Container(0xF001, StoreEntry(5, "abc") + Odraw(0xF007, 6, 2, QByteArray(36, '\0')))));
  ASSERT_EQ(data.PictureCount(), 2);
  EXPECT_EQ(data.Picture(0).Data, "abc");
  EXPECT_TRUE(data.Picture(1).Empty);
  // An anchor before any shape is dropped; one cut short is an error.
  data.ReadDrawing(Anchor(0, 0, 0, 0, 1, 0, 1, 0), 0);
  EXPECT_EQ(data.ShapeCount(), 0);
  // Picture number 2 is the empty entry, which is Picture(1) when counted from 0.
  data.ReadDrawing(Odraw(0xF00A, 75, 2, L(1) + L(0)) + Odraw(0xF00B, 1, 3, W(0x4104) + L(2)), 0);
  data.ReadObject(W(0x15) + W(0x12) + W(8) + W(7) + QByteArray(14, '\0'), 0);
  // An anchor needs 18 bytes and this one has 8. The shape read before the error stays, as the
  // lookup below shows.
  EXPECT_EQ(MensagemDe([&] { data.ReadDrawing(Odraw(0xF010, 0, 0, QByteArray(8, '\0')), 0); }),
            "Invalid data. Error in drawing stream.");
  // The shape points at the empty picture: it is cleaned away.
  EXPECT_EQ(data.ShapeIndexOf(7, 0), 0);
  data.CleanShapes();
  EXPECT_EQ(data.ShapeCount(), 0);
  // No object has id 9, so the note has no box to belong to and is refused.
  EXPECT_EQ(MensagemDe([&] { data.ReadNote(W(0) + W(0) + W(0) + W(9) + W(0), 0, 0); }),
            "Invalid data. Error in drawing stream.");
}

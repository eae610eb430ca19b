/*
 * Applies the records that describe a worksheet's layout to a TSheet: rows, columns, merged
 * ranges, view options, page setup and protection options. IsLayoutRecord tells whether a record
 * type belongs here, and ReadLayoutRecord decodes one body and writes the values straight into the
 * sheet or its page setup. Merging draws on a cell budget that the caller owns and passes to each
 * call, and running short of it is the one case reported as false.
 */
#include "platform/xls/XLSLayout.h"

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSModel.h"
#include "platform/xls/XLSRecordIds.h"

namespace xls {

namespace {

using namespace rec;

// The text after the first occurrence of code, up to the next of the two
// other codes; a null text when code does not occur.
QString Section(const QString& text, const QString& code, const QString& stop1, const QString& stop2) {
  const qsizetype at = text.indexOf(code);
  if (at < 0) return QString();
  // Both stop codes are appended so that each search finds something, even when the section runs
  // to the end of the text.
  const QString rest = text.mid(at + 2) + stop1 + stop2;
  qsizetype cut = rest.indexOf(stop1);
  const qsizetype other = rest.indexOf(stop2);
  // The nearer stop ends the section: for &LA&RB the rest is A&RB&C&R, where &C is at 4 and &R at
  // 1, so the result is A.
  if (other >= 0 && other < cut) cut = other;
  return rest.left(cut);
}

void ReadRow(TBodyReader& r, TSheet& sheet) {
  const quint16 index = r.Word();
  r.Skip(4);
  const quint16 height = r.Word();
  r.Skip(4);
  const quint16 flags = r.Word();
  const quint16 xf = r.Word();
  // The row is looked up again for every step: a row that a step did not
  // list is handed out afresh by the next lookup.
  TRows& rows = sheet.Rows();
  // Heights are stored in twentieths of a point: 300 becomes 15 points.
  rows.GetRow(index)->SetHeight(height / 20.0);
  if (flags & 0x20) rows.GetRow(index)->Hide(true);
  // The low three bits are the outline level, reached by grouping once per level.
  for (int i = 0; i < (flags & 7); ++i) sheet.GroupRows(index, index);
  // Has to follow SetHeight, so that a height not flagged as custom does not end up marked as one.
  if (!(flags & 0x40)) rows.GetRow(index)->ClearCustomHeight();
  const int xfIndex = xf & 0x0FFF;
  // An index outside the format table is ignored and the row keeps the format it has.
  if ((flags & 0x80) && xfIndex < sheet.Workbook()->CellFormats().Count()) rows.GetRow(index)->SetXFIndex(xfIndex);
}

void ReadColInfo(TBodyReader& r, TSheet& sheet) {
  const int first = r.Word();
  int last = r.Word();
  const quint16 width = r.Word();
  const quint16 xf = r.Word();
  const quint16 flags = r.Word();
  // Files may name column 256 as the last one, but a sheet's columns end at 255.
  if (last >= 256) last = 255;
  TColumns& columns = sheet.Columns();
  const double characters = sheet.Workbook()->Settings().Metrics.FileWidthToCharacters(width);
  for (int c = first; c <= last; ++c) {
    columns.GetColumn(c)->SetWidth(characters);
    if (flags & 1) columns.GetColumn(c)->Hide(true);
    columns.GetColumn(c)->SetXFIndex(xf);
  }
  // The outline level sits in bits 8 to 10: flags 0x0200 group the whole span twice.
  for (int i = 0; i < ((flags >> 8) & 7); ++i) sheet.GroupColumns(first, last);
}

// Returns false when at least one range was left out for lack of budget.
bool ReadMergeCells(TBodyReader& r, TSheet& sheet, qint64& cellBudget) {
  bool whole = true;
  r.Skip(2);
  // The leading count is skipped; ranges of 8 bytes are read for as long as a whole one remains.
  while (r.Remaining() > 7) {
    const quint16 row1 = r.Word(), row2 = r.Word(), col1 = r.Word(), col2 = r.Word();
    const auto c1 = static_cast<quint8>(col1 & 0xFF), c2 = static_cast<quint8>(col2 & 0xFF);
    // Counts both corners in either order: rows 0 to 4 and columns 0 to 1 make 5 * 2 = 10 cells.
    const qint64 cells = (std::abs(row2 - row1) + 1LL) * (std::abs(c2 - c1) + 1LL);
    if (cells > cellBudget) {
      whole = false;
      // A range that is too large uses up no budget, so smaller ones after it can still be merged.
      continue;
    }
    cellBudget -= cells;
    TRange* range = sheet.Ranges().Add();
    range->AddRect(row1, row2, c1, c2);
    range->Merge();
  }
  return whole;
}

void ReadSetup(TBodyReader& r, TPageSetup& p) {
  p.PaperSize = static_cast<quint8>(r.Word() & 0xFF);
  p.ScalePercent = r.Word();
  p.FirstPageNumber = static_cast<qint16>(r.Word());
  p.FitPagesWide = r.Word();
  p.FitPagesTall = r.Word();
  const quint16 flags = r.Word();
  p.OverThenDown = flags & 0x01;
  p.Portrait = flags & 0x02;
  p.BlackAndWhite = flags & 0x08;
  p.Draft = flags & 0x10;
  // Without this flag the stored page number does not apply, and -1 replaces the value read above.
  if (!(flags & 0x80)) p.FirstPageNumber = -1;
  r.Skip(4);
  p.HeaderMargin = r.Double();
  p.FooterMargin = r.Double();
  r.Skip(2);
}

}  // namespace

// Lists the same types as the switch in ReadLayoutRecord; a new record type belongs in both.
bool IsLayoutRecord(quint16 type) {
  switch (type) {
    case kRow: case kColInfo: case kMergeCells: case kSetup: case kWsBool: case kPrintHeaders:
    case kPrintGridLines: case kTopMargin: case kBottomMargin: case kLeftMargin: case kRightMargin:
    case kHCenter: case kVCenter: case kHeader: case kFooter: case kPane: case kScl: case kWindow2:
    case kFeatHdr:
      return true;
    default:
      return false;
  }
}

// A side whose code does not occur keeps its previous text: &LA&CB sets left to A and center to B
// and leaves right alone.
void SplitHeaderFooter(const QString& text, QString& left, QString& center, QString& right) {
  const QString l = QStringLiteral("&L"), c = QStringLiteral("&C"), r = QStringLiteral("&R");
  if (text.contains(l)) left = Section(text, l, c, r);
  if (text.contains(c)) center = Section(text, c, l, r);
  if (text.contains(r)) right = Section(text, r, l, c);
}

bool ReadLayoutRecord(quint16 type, const QByteArray& body, TSheet& sheet, qint64& cellBudget) {
  TBodyReader r(body);
  TPageSetup& page = sheet.PageSetup();
  switch (type) {
    case kRow:
      ReadRow(r, sheet);
      break;
    case kColInfo:
      ReadColInfo(r, sheet);
      break;
    case kMergeCells:
      return ReadMergeCells(r, sheet, cellBudget);
    case kWindow2: {
      const quint16 flags = r.Word();
      sheet.ShowGridLines = flags & 0x0002;
      sheet.ShowRowColHeaders = flags & 0x0004;
      sheet.ShowZeros = flags & 0x0010;
      sheet.RightToLeft = flags & 0x0040;
      sheet.PageBreakPreview = flags & 0x0800;
      break;
    }
    case kPane: {
      const quint16 x = r.Word(), y = r.Word();
      sheet.FrozenColumns = static_cast<quint8>(x & 0xFF);
      sheet.FrozenRows = y;
      r.Skip(6);
      break;
    }
    case kScl: {
      const quint16 numerator = r.Word(), denominator = r.Word();
      // Zoom is stored as a fraction and becomes a whole percentage, rounded down: 3/4 gives 75
      // and 2/3 gives 66. A zero denominator leaves the zoom unchanged.
      if (denominator != 0) sheet.Zoom = numerator * 100 / denominator;
      break;
    }
    case kSetup:
      ReadSetup(r, page);
      break;
    case kWsBool: {
      const quint16 flags = r.Word();
      page.SummaryRowsBelow = !(flags & 0x0040);
      page.SummaryColumnsRight = !(flags & 0x0080);
      // The bit selects fitting to a number of pages, so the scale percentage counts when it is
      // clear.
      page.UseScale = !(flags & 0x0100);
      break;
    }
    case kPrintHeaders:
      page.PrintHeadings = r.Word() == 1;
      break;
    case kPrintGridLines:
      page.PrintGridLines = r.Word() == 1;
      break;
    case kHCenter:
      page.CenterHorizontally = r.Word() == 1;
      break;
    case kVCenter:
      page.CenterVertically = r.Word() == 1;
      break;
    case kTopMargin:
      page.TopMargin = r.Double();
      break;
    case kBottomMargin:
      page.BottomMargin = r.Double();
      break;
    case kLeftMargin:
      page.LeftMargin = r.Double();
      break;
    case kRightMargin:
      page.RightMargin = r.Double();
      break;
    case kHeader:
    case kFooter: {
      // An empty body means no header or footer text, and there is no count to read.
      if (body.isEmpty()) break;
      const quint16 count = r.Word();
      const bool wide = r.Byte() & 1;
      const QString text = r.Chars(count, wide, sheet.Workbook()->Settings().CodePage);
      if (type == kHeader)
        SplitHeaderFooter(text, page.HeaderLeft, page.HeaderCenter, page.HeaderRight);
      else
        SplitHeaderFooter(text, page.FooterLeft, page.FooterCenter, page.FooterRight);
      break;
    }
    case kFeatHdr:
      // The options word follows 19 bytes, so at least 21 have to be present; a shorter body
      // leaves the options as they are.
      if (r.Remaining() > 20) {
        r.Skip(19);
        sheet.ProtectionOptions = r.Word();
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace xls

/*
 * Builds and edits a workbook in memory. A format setter on a cell, row or column loads the record
 * behind the item's index from a workbook table, alters it, commits it and keeps the index that
 * comes back. Notify then hands the item to its collection, which moves it from the pending slot
 * into the list and the lookup index. Setters on rows and columns also run over the listed cells
 * they cover, and a new cell inherits from its row and column with listing switched off by
 * updating_. Items read the workbook's tables throughout their life, so the tables come first and
 * go last.
 */
#include "platform/xls/XLSModel.h"

#include <algorithm>
#include <cmath>

namespace xls {

// ---------------------------------------------------------------------------
// Errors

namespace {
// The position is the error code, so a new message goes at the end and the size 17 here and in
// MessageOf grow together. Messages 2, 9 and 11 hold a "%s" to be filled.
const char* const kMessages[17] = {
    "",
    "Buffer size is too small.",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type.",
    "Invalid cell property value.",
    "Invalid row or column number.",
    "Invalid or duplicated sheet name.",
    "Sheet name must have a length 1..255.",
    "Invalid formula.",
    "Invalid function in formula: %s.",
    "String constants in formula must have a length 0..255.",
    "Invalid range name: %s.",
    "There are no sheets in the workbook.",
    "Formula not recognized.",
    "Invalid data. Error in link table.",
    "Invalid data. Error in drawing stream.",
    "Invalid data. Error in hyperlink.",
};
}  // namespace

// A code of 17 or more gives a null string instead of reading past the table.
QString EXLSError::MessageOf(quint8 code) {
  return code < 17 ? QString::fromLatin1(kMessages[code]) : QString();
}

// A "%s" in the message stays as it is here; codes 2, 9 and 11 need the other constructor.
EXLSError::EXLSError(quint8 code) : EXLSError(code, MessageOf(code), 0) {}

// For a message without "%s" the replacement finds nothing and the argument is dropped.
EXLSError::EXLSError(quint8 code, const QString& argument)
    : EXLSError(code, QString(MessageOf(code)).replace(QLatin1String("%s"), argument), 0) {}

// ---------------------------------------------------------------------------
// Items

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* collection, TWorkbook* workbook)
    : collection_(collection), workbook_(workbook), xfIndex_(workbook->CellFormats().DefaultIndex()) {}

// Returns a copy, so altering the result changes nothing in the table; changes have to go through
// ChangeXF.
TXFRecord TCustomXLSItem::XF() const {
  const TVirtualXFTable& t = *workbook_->cellFormats_;
  return xfIndex_ >= 0 && xfIndex_ < t.Count() ? t.Get(xfIndex_) : TXFRecord();
}

// Takes two lookups: the cell-format record gives the font's index, and that index gives the font.
TFontRecord TCustomXLSItem::Font() const {
  const TVirtualFontTable& t = *workbook_->fonts_;
  const int f = XF().FontIndex;
  return f < t.Count() ? t.Get(f) : TFontRecord();
}

// Side 4 (all sides) is meant for setters; read here, it gives the default colour like any other
// side outside 0..3.
quint8 TCustomXLSItem::BorderColor(int side) const {
  return side >= 0 && side <= 3 ? XF().BorderColor[static_cast<size_t>(side)] : kAutoBackground;
}

quint8 TCustomXLSItem::BorderStyle(int side) const {
  return side >= 0 && side <= 3 ? XF().BorderStyle[static_cast<size_t>(side)] : 0;
}

void TCustomXLSItem::Notify() { collection_->Changed(this); }

// The item's index moves only after Commit, so a change that returns false leaves the item showing
// its old record. Other items with the same index are not affected, because only this item takes
// the new one.
bool TCustomXLSItem::ChangeXF(const std::function<bool(TXFRecord&)>& change) {
  TVirtualXFTable& t = workbook_->CellFormats();
  TXFRecord& r = xfIndex_ >= 0 && xfIndex_ < t.Count() ? t.Load(xfIndex_) : t.ResetCurrent();
  if (!change(r)) return false;
  xfIndex_ = t.Commit();
  return true;
}

bool TCustomXLSItem::ChangeFont(const std::function<bool(TFontRecord&)>& change) {
  TVirtualFontTable& t = workbook_->Fonts();
  const int f = XF().FontIndex;
  TFontRecord& r = f < t.Count() ? t.Load(f) : t.ResetCurrent();
  if (!change(r)) return false;
  // The new font reaches the item through a second change, this time of its cell-format record.
  // SetFontIndex does not list the item when the index is 0, hence the Notify that follows.
  SetFontIndex(static_cast<quint16>(t.Commit()));
  Notify();
  return true;
}

namespace {
// A setter of one byte field: true (and the field changed) when it differs.
template <typename T>
std::function<bool(TXFRecord&)> Assign(T TXFRecord::*field, T value) {
  // Field and value are captured by copy, so the function does not depend on the setter's
  // arguments. Returning false for an equal value spares the commit and the listing.
  return [field, value](TXFRecord& r) {
    if (r.*field == value) return false;
    r.*field = value;
    return true;
  };
}
template <typename T>
std::function<bool(TFontRecord&)> AssignFont(T TFontRecord::*field, T value) {
  return [field, value](TFontRecord& r) {
    if (r.*field == value) return false;
    r.*field = value;
    return true;
  };
}
}  // namespace

// Going back to the default colour changes the record but does not list the item: a pending cell
// that only receives default values stays out of the sheet. The setters below follow the same
// rule, each with its own default.
void TCustomXLSItem::SetFillColor(quint8 color) {
  if (ChangeXF(Assign(&TXFRecord::FillColor, color)) && color != kAutoBackground) Notify();
}

void TCustomXLSItem::SetPatternColor(quint8 color) {
  if (ChangeXF(Assign(&TXFRecord::PatternColor, color)) && color != kAutoForeground) Notify();
}

// Records hold palette positions, so the colour is replaced by the nearest palette entry and the
// exact RGB value is not kept.
void TCustomXLSItem::SetFillColorRGB(quint32 windowsColor) {
  SetFillColor(workbook_->Palette().NearestColor(windowsColor));
}

void TCustomXLSItem::SetPatternColorRGB(quint32 windowsColor) {
  SetPatternColor(workbook_->Palette().NearestColor(windowsColor));
}

void TCustomXLSItem::SetFillPattern(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::FillPattern, v)) && v != 0) Notify();
}

void TCustomXLSItem::SetHorizontalAlignment(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::HorizontalAlignment, v)) && v != 0) Notify();
}

void TCustomXLSItem::SetVerticalAlignment(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::VerticalAlignment, v)) && v != 0) Notify();
}

// TRange::Merge relies on the value 1 listing the cell, so that blank cells of a merged area
// become part of the sheet.
void TCustomXLSItem::SetMerged(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::Merged, v)) && v != 0) Notify();
}

void TCustomXLSItem::SetWrapText(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::WrapText, v)) && v != 0) Notify();
}

void TCustomXLSItem::SetRotation(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::Rotation, v)) && v != 0) Notify();
}

void TCustomXLSItem::SetIndent(quint8 v) {
  // Compared before the value is limited to 15, as stored records expect.
  const bool changed = ChangeXF([v](TXFRecord& r) {
    // With 15 stored, a new value of 20 counts as different: 15 is stored again, true is returned
    // and the item is listed. A second call with 15 returns false.
    if (r.Indent == v) return false;
    r.Indent = std::min<quint8>(v, 15);
    return true;
  });
  if (changed && v != 0) Notify();
}

// The value that does not list the item is 1 here, not 0; unlocking a pending cell makes it part
// of the sheet.
void TCustomXLSItem::SetLocked(quint8 v) {
  if (ChangeXF(Assign(&TXFRecord::Locked, v)) && v != 1) Notify();
}

// Unlike the one-field setters this one compares nothing: it commits and notifies on each call,
// even when the border already has the value. Side 4 runs the change for sides 0 to 3 within one
// commit.
void TCustomXLSItem::SetBorder(int side, const std::function<void(TXFRecord&, size_t)>& change) {
  ChangeXF([&](TXFRecord& r) {
    if (side == 4) {
      for (size_t s = 0; s < 4; ++s) change(r, s);
    } else if (side >= 0 && side <= 3) {
      change(r, static_cast<size_t>(side));
    }
    return true;
  });
  Notify();
}

void TCustomXLSItem::SetBorderColor(int side, quint8 color) {
  SetBorder(side, [color](TXFRecord& r, size_t s) { r.BorderColor[s] = color; });
}

void TCustomXLSItem::SetBorderColorRGB(int side, quint32 windowsColor) {
  SetBorderColor(side, workbook_->Palette().NearestColor(windowsColor));
}

void TCustomXLSItem::SetBorderStyle(int side, quint8 style) {
  SetBorder(side, [style](TXFRecord& r, size_t s) { r.BorderStyle[s] = style; });
}

// Position 0 gets no special treatment: any real change of the number format lists the item.
void TCustomXLSItem::SetFormatIndex(quint16 position) {
  if (ChangeXF(Assign(&TXFRecord::FormatIndex, position))) Notify();
}

// Stores only the reference to a font; the font itself must already be in the table, as it is when
// ChangeFont calls this after its commit.
void TCustomXLSItem::SetFontIndex(quint16 index) {
  if (ChangeXF(Assign(&TXFRecord::FontIndex, index)) && index != 0) Notify();
}

void TCustomXLSItem::SetFontBold(quint8 v) { ChangeFont(AssignFont(&TFontRecord::Bold, v)); }
void TCustomXLSItem::SetFontItalic(quint8 v) { ChangeFont(AssignFont(&TFontRecord::Italic, v)); }
void TCustomXLSItem::SetFontUnderline(quint8 v) { ChangeFont(AssignFont(&TFontRecord::Underline, v)); }
void TCustomXLSItem::SetFontStrikeOut(quint8 v) { ChangeFont(AssignFont(&TFontRecord::StrikeOut, v)); }
void TCustomXLSItem::SetFontUnderlineKind(quint8 v) { ChangeFont(AssignFont(&TFontRecord::UnderlineKind, v)); }
void TCustomXLSItem::SetFontScript(quint8 v) { ChangeFont(AssignFont(&TFontRecord::Script, v)); }
void TCustomXLSItem::SetFontColor(quint8 v) { ChangeFont(AssignFont(&TFontRecord::Color, v)); }
void TCustomXLSItem::SetFontSize(quint16 v) { ChangeFont(AssignFont(&TFontRecord::Size, v)); }

// The name is written into a copy first, so that the stored forms are compared rather than the
// given text with the stored bytes.
void TCustomXLSItem::SetFontName(const QString& name) {
  ChangeFont([&name](TFontRecord& r) {
    TFontRecord probe = r;
    probe.SetName(name);
    if (probe.Name == r.Name) return false;
    r.Name = probe.Name;
    return true;
  });
}

// The extra Notify lists the item even when the nearest colour is the one its font already has, a
// case where SetFontColor does nothing.
void TCustomXLSItem::SetFontColorRGB(quint32 windowsColor) {
  SetFontColor(workbook_->Palette().NearestColor(windowsColor));
  Notify();
}

// ---------------------------------------------------------------------------
// Cells

TCell::TCell(TCells* cells, TWorkbook* workbook, quint16 row, quint16 col)
    : TCustomXLSItem(cells, workbook), row_(row), col_(col) {}

// Four bytes, low byte first, row before column: row 258 and column 3 give 2, 1, 3, 0. Because of
// the byte order, sorting by this key does not give sheet order; CellOrder does that.
QByteArray TCell::CellKey(quint16 row, quint16 col) {
  const char k[4] = {static_cast<char>(row & 0xFF), static_cast<char>(row >> 8), static_cast<char>(col & 0xFF),
                     static_cast<char>(col >> 8)};
  return QByteArray(k, 4);
}

// Accepts only the kinds in the switch and throws error 3 for the others, before anything in the
// cell has changed. Storing an equal value still lists the cell.
void TCell::SetValue(const TXLSVariant& v) {
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varOleStr: case varBoolean: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varString: case varUString:
      break;
    default:
      throw EXLSError(3);
  }
  // The limit is 65535 bytes in the workbook's code page. Since 21845 x 3 = 65535, a wide text of
  // up to 21845 units is accepted without being converted; only longer ones pay for a conversion
  // to measure them.
  const quint32 codePage = workbook_->Settings().CodePage;
  if ((v.Kind() == varString && v.Ansi().size() > 65535) ||
      ((v.Kind() == varOleStr || v.Kind() == varUString) && v.Wide().size() > 21845 &&
       WideToAnsi(v.Wide(), codePage).size() > 65535))
    throw EXLSError(3);
  // A cell that turns into a date while at format position 0 moves to position 13. A format chosen
  // earlier is kept, and replacing one date by another leaves the format alone.
  if (v.Kind() == varDate && value_.Kind() != varDate && FormatIndex() == 0) SetFormatIndex(13);
  if (v != value_) value_ = v;
  Notify();
}

QString TCell::GetFormula() const { return QString::fromUtf8(GetKeyedValue(properties_, "F")); }

// The formula is kept as UTF-8 under "F" in the property bytes, beside the hyperlink entries and
// apart from the value, which is not recalculated or cleared here. An unchanged formula returns
// before the cell is listed.
void TCell::SetFormula(const QString& formula) {
  if (formula == GetFormula()) return;
  properties_ = SetKeyedValue(properties_, "F", formula.toUtf8());
  Notify();
}

QString TCell::GetHyperlink() const { return BytesToWide(GetKeyedValue(properties_, "H")); }

// Setting the same address again returns early, so font changes made since then survive. A new
// address recolours and underlines the font, and becomes the cell's text only when the cell has no
// value yet.
void TCell::SetHyperlink(const QString& address) {
  const QByteArray bytes = WideToBytes(address);
  if (bytes == GetKeyedValue(properties_, "H")) return;
  properties_ = SetKeyedValue(properties_, "H", bytes);
  SetFontColor(5);
  SetFontUnderline(1);
  if (value_.IsEmpty()) value_ = TXLSVariant::WideText(address);
  Notify();
}

// 0 also stands for a cell on which no kind was stored.
quint8 TCell::GetHyperlinkKind() const {
  const QByteArray v = GetKeyedValue(properties_, "L");
  return v.isEmpty() ? 0 : static_cast<quint8>(v[0]);
}

// Does not list the cell. A pending cell that gets a kind and nothing else is freed by the next
// lookup of a missing position, so the address or a value has to be set as well.
void TCell::SetHyperlinkKind(quint8 kind) {
  properties_ = SetKeyedValue(properties_, "L", QByteArray(1, static_cast<char>(kind)));
}

// The index is taken unchecked; one outside the table makes XF() answer with a default record.
void TCell::SetXFIndex(int index) {
  if (index == xfIndex_) return;
  xfIndex_ = index;
  Notify();
}

QString TCell::GetDisplayText() const {
  const TFormatStrings& formats = workbook_->FormatStrings();
  const int position = FormatIndex();
  TNumberFormat format;  // General when the position is not in the list
  if (position < formats.Count()) format = formats.GetItem(position);
  QString text = format.Text;
  // Unless the workbook was read from a file (State 2), formats numbered up to 163 are passed on
  // by number alone. Format 14 then goes without its text and format 164 with it; in a read
  // workbook both keep theirs.
  if (workbook_->State != 2 && format.Number <= 163) text.clear();
  return FormatCellValue(value_, format.Number, text, workbook_->Settings().CodePage,
                         workbook_->Settings().Currency);
}

// A listed cell is destroyed by this call, so the caller's pointer is dead afterwards. A pending
// cell is left as it is.
void TCell::Delete() { static_cast<TCells*>(collection_)->DeleteCell(this); }

// ---------------------------------------------------------------------------
// Rows and columns

TCustomRowCol::TCustomRowCol(TCustomXLSItems* collection, TWorkbook* workbook, quint16 index)
    : TCustomXLSItem(collection, workbook), index_(index) {}

QByteArray TCustomRowCol::Key() const {
  const char k[2] = {static_cast<char>(index_ & 0xFF), static_cast<char>(index_ >> 8)};
  return QByteArray(k, 2);
}

// Works one way: false changes nothing and does not show a hidden row or column again. The size is
// kept, while SizeInPixels reports 0.
void TCustomRowCol::Hide(bool flag) {
  if (!flag) return;
  hidden_ = 1;
  custom_ = 1;
  Notify();
}

// Changes the row or column alone. Cells already listed keep their format; cells created later can
// take this one through ApplyRowColumnFormat.
void TCustomRowCol::SetXFIndex(int index) {
  if (index == xfIndex_) return;
  xfIndex_ = index;
  Notify();
}

// Levels stop at 7: an eighth call changes nothing. Each earlier call lists the item, so a level
// above 0 means a listed row or column, unless listing is switched off.
void TCustomRowCol::RaiseOutlineLevel() {
  if (outlineLevel_ >= 7) return;
  ++outlineLevel_;
  custom_ = 1;
  Notify();
}

// Sets both units together without marking the size as custom or listing the item, which lets the
// constructors use it for default sizes.
void TCustomRowCol::SetSize(double size, int pixels) {
  size_ = size;
  pixels_ = pixels;
}

// Walks the whole cell list of the sheet, so one format change on a row costs time in proportion
// to all listed cells. The list does not grow during the walk, since Changed ignores cells that
// are already listed. A pending cell is not reached.
void TCustomRowCol::ForEachCell(const std::function<void(TCell&)>& apply) {
  TCells& cells = collection_->Sheet()->Cells();
  for (int i = 0; i < cells.Count(); ++i) {
    TCell* cell = cells.GetItem(i);
    if (Contains(*cell)) apply(*cell);
  }
}

// The base setter is named in full because a plain call would come back to this override without
// end. Each cell then gets just this one property and keeps the rest of its format.
#define DV_ROWCOL_SETTER(Name, Type)              \
  void TCustomRowCol::Name(Type v) {              \
    TCustomXLSItem::Name(v);                      \
    ForEachCell([v](TCell& c) { c.Name(v); });    \
  }
// The RGB setters need no line here: their base versions call the virtual setters with a palette
// position and so reach the cells too. SetMerged and SetLocked are not passed on and affect only
// the row's or column's own record.
DV_ROWCOL_SETTER(SetFillColor, quint8)
DV_ROWCOL_SETTER(SetPatternColor, quint8)
DV_ROWCOL_SETTER(SetFillPattern, quint8)
DV_ROWCOL_SETTER(SetHorizontalAlignment, quint8)
DV_ROWCOL_SETTER(SetVerticalAlignment, quint8)
DV_ROWCOL_SETTER(SetWrapText, quint8)
DV_ROWCOL_SETTER(SetRotation, quint8)
DV_ROWCOL_SETTER(SetIndent, quint8)
DV_ROWCOL_SETTER(SetFormatIndex, quint16)
DV_ROWCOL_SETTER(SetFontBold, quint8)
DV_ROWCOL_SETTER(SetFontItalic, quint8)
DV_ROWCOL_SETTER(SetFontUnderline, quint8)
DV_ROWCOL_SETTER(SetFontStrikeOut, quint8)
DV_ROWCOL_SETTER(SetFontUnderlineKind, quint8)
DV_ROWCOL_SETTER(SetFontScript, quint8)
DV_ROWCOL_SETTER(SetFontColor, quint8)
DV_ROWCOL_SETTER(SetFontSize, quint16)
#undef DV_ROWCOL_SETTER

void TCustomRowCol::SetFontName(const QString& v) {
  TCustomXLSItem::SetFontName(v);
  // Capturing the name by reference works because the walk ends before this method returns.
  ForEachCell([&v](TCell& c) { c.SetFontName(v); });
}

void TCustomRowCol::SetBorderColor(int side, quint8 v) {
  TCustomXLSItem::SetBorderColor(side, v);
  ForEachCell([side, v](TCell& c) { c.SetBorderColor(side, v); });
}

void TCustomRowCol::SetBorderStyle(int side, quint8 v) {
  TCustomXLSItem::SetBorderStyle(side, v);
  ForEachCell([side, v](TCell& c) { c.SetBorderStyle(side, v); });
}

// The default height is a pixel count and the points are derived from it, the reverse of
// SetHeight. The row starts neither custom nor listed.
TRow::TRow(TCustomXLSItems* rows, TWorkbook* workbook, quint16 index) : TCustomRowCol(rows, workbook, index) {
  const TDisplayMetrics& m = workbook->Settings().Metrics;
  SetSize(m.PixelsToPoints(m.DefaultRowHeight), m.DefaultRowHeight);
}

// Setting the height a row already has returns at once, so a row given its default height is not
// marked custom. Otherwise the points are kept exactly and the pixels rounded to the nearest whole
// number.
void TRow::SetHeight(double points) {
  if (points == size_) return;
  SetSize(points, static_cast<int>(std::lround(workbook_->Settings().Metrics.PointsToPixels(points))));
  custom_ = 1;
  customSize_ = 1;
  Notify();
}

TColumn::TColumn(TCustomXLSItems* columns, TWorkbook* workbook, quint16 index)
    : TCustomRowCol(columns, workbook, index) {
  const TDisplayMetrics& m = workbook->Settings().Metrics;
  SetSize(m.PixelsToCharacters(m.DefaultColumnWidth), m.DefaultColumnWidth);
}

// Follows the same path as SetHeight, but the unit is characters, converted to pixels by the
// workbook's own metrics.
void TColumn::SetWidth(double characters) {
  if (characters == size_) return;
  SetSize(characters,
          static_cast<int>(std::lround(workbook_->Settings().Metrics.CharactersToPixels(characters))));
  custom_ = 1;
  customSize_ = 1;
  Notify();
}

// ---------------------------------------------------------------------------
// Collections

TCustomXLSItems::TCustomXLSItems(TSheet* sheet, TWorkbook* workbook) : sheet_(sheet), workbook_(workbook) {}

TCustomXLSItems::~TCustomXLSItems() = default;

// The pending item is never in the list, so dropping it first and then walking the list frees
// nothing twice. The lookup indexes are not updated and must not be used afterwards.
void TCustomXLSItems::FreeAll() {
  pending_.reset();
  for (TCustomXLSItem* item : list_) Free(item);
  list_.clear();
}

// Listing happens once per item; later changes return at the first line.
void TCustomXLSItems::Changed(TCustomXLSItem* item) {
  if (updating_ || item->listed_) return;
  // Ownership passes to the list here. Without the release, the next MakePending would delete an
  // item that is now part of the sheet.
  if (pending_.get() == item) pending_.release();
  list_.push_back(item);
  item->listed_ = true;
  IndexAdd(item);
}

// A linear search. The position of an item drops by one when an item before it is deleted, so it
// should not be stored.
int TCustomXLSItems::IndexOf(TCustomXLSItem* item) {
  if (!item->listed_) return -1;
  const auto at = std::find(list_.begin(), list_.end(), item);
  return at == list_.end() ? -1 : static_cast<int>(at - list_.begin());
}

TCustomXLSItem* TCustomXLSItems::ItemAt(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return list_[static_cast<size_t>(i)];
}

// The assignment destroys the item that was pending before, which makes pointers to it invalid.
TCustomXLSItem* TCustomXLSItems::MakePending(std::unique_ptr<TCustomXLSItem> item) {
  pending_ = std::move(item);
  return pending_.get();
}

// The item leaves the list and the index before it is freed, because IndexRemove still reads its
// row or column. Null and unlisted items are ignored.
void TCustomXLSItems::DeleteItem(TCustomXLSItem* item) {
  if (!item || !item->listed_) return;
  const auto at = std::find(list_.begin(), list_.end(), item);
  if (at == list_.end()) return;
  list_.erase(at);
  IndexRemove(item);
  item->listed_ = false;
  Free(item);
}

// Null covers two cases: a number beyond the highest one listed so far, and a gap between listed
// ones.
TCustomXLSItem* TCustomRowColItems::FindAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= byIndex_.size()) return nullptr;
  return byIndex_[static_cast<size_t>(index)];
}

// The table reaches up to the highest number listed: if row 100 comes first, it gets 101 entries,
// of which 100 are null.
void TCustomRowColItems::IndexAdd(TCustomXLSItem* item) {
  const auto at = static_cast<size_t>(static_cast<TCustomRowCol*>(item)->Index());
  if (at >= byIndex_.size()) byIndex_.resize(at + 1, nullptr);
  byIndex_[at] = item;
}

void TCustomRowColItems::IndexRemove(TCustomXLSItem* item) {
  const auto at = static_cast<size_t>(static_cast<TCustomRowCol*>(item)->Index());
  if (at < byIndex_.size() && byIndex_[at] == item) byIndex_[at] = nullptr;
}

// ---------------------------------------------------------------------------
// The cell collection

struct TCells::Chunk {
  // Plain bytes with the alignment of a cell, so creating a chunk constructs no cells and
  // destroying it runs no cell destructors. NewCell and Free do both, one place at a time.
  alignas(TCell) unsigned char places[sizeof(TCell) * kChunk];
  TCell* Place(int i) { return reinterpret_cast<TCell*>(places + sizeof(TCell) * static_cast<size_t>(i)); }
};

namespace {
// Cells are ordered by row, then column.
quint32 CellOrder(int row, int col) { return (static_cast<quint32>(row) << 16) | static_cast<quint32>(col); }
// Row 2, column 3 gives 2 x 65536 + 3 = 131075, which is above the last cell of row 1 (column 255,
// 65791).
quint32 CellOrder(const TCell* cell) { return CellOrder(cell->Row(), cell->Col()); }
bool CellBefore(const TCell* cell, quint32 order) { return CellOrder(cell) < order; }
}  // namespace

TCells::TCells(TSheet* sheet, TWorkbook* workbook) : TCustomXLSItems(sheet, workbook) {}

// This runs before the members are destroyed, so the cells' destructors still find their chunks.
// The pending cell lives in its own field, outside the base's pending_, and is freed separately.
TCells::~TCells() {
  FreeAll();
  if (pendingCell_) Free(pendingCell_);
}

TCell* TCells::NewCell(quint16 row, quint16 col) {
  TCell* place;
  if (!freePlaces_.empty()) {
    place = freePlaces_.back();
    freePlaces_.pop_back();
  } else {
    // The counter starts at kChunk, so the very first cell also takes this branch and creates
    // chunk one; without reused places, cell 257 creates the second.
    if (usedInLastChunk_ == kChunk) {
      chunks_.push_back(std::make_unique_for_overwrite<Chunk>());  // places are built one by one
      usedInLastChunk_ = 0;
    }
    place = chunks_.back()->Place(usedInLastChunk_++);
  }
  return new (place) TCell(this, workbook_, row, col);
}

// The memory stays with the collection and the place is the next one handed out, so an old pointer
// to this cell may soon point at a different cell.
void TCells::Free(TCustomXLSItem* item) {
  auto* cell = static_cast<TCell*>(item);
  cell->~TCell();
  freePlaces_.push_back(cell);
}

// Row 70 falls in block 70 / 32 = 2, and only that block is searched. Positions outside the sheet
// give null here, where GetCell throws. A pending cell is not found.
TCell* TCells::FindCell(int row, int col) {
  if (row < 0 || row > 65535 || col < 0 || col > 255) return nullptr;
  const auto block = static_cast<size_t>(row / kBlockRows);
  if (block >= blocks_.size()) return nullptr;
  const std::vector<TCell*>& cells = blocks_[block];
  const quint32 order = CellOrder(row, col);
  // Cells mostly arrive in order: the block's last cell is looked at first.
  if (cells.empty() || CellOrder(cells.back()) < order) return nullptr;
  if (CellOrder(cells.back()) == order) return cells.back();
  const auto at = std::lower_bound(cells.begin(), cells.end(), order, CellBefore);
  return at != cells.end() && CellOrder(*at) == order ? *at : nullptr;
}

TCell* TCells::GetCell(int row, int col) {
  if (row < 0 || row > 65535 || col < 0 || col > 255) throw EXLSError(5);
  if (TCell* listed = FindCell(row, col)) return listed;
  // The cell handed out last and never listed makes way for this one.
  if (pendingCell_) {
    Free(pendingCell_);
    pendingCell_ = nullptr;
  }
  pendingCell_ = NewCell(static_cast<quint16>(row), static_cast<quint16>(col));
  // While the workbook is being read (State 1), a new cell starts with the default format rather
  // than that of its row or column.
  if (workbook_->State != 1) ApplyRowColumnFormat(*pendingCell_);
  return pendingCell_;
}

// Does what the base method does, but for the raw pendingCell_ pointer. Clearing it hands the cell
// over to the list; otherwise the next GetCell for a missing position would free a listed cell.
void TCells::Changed(TCustomXLSItem* item) {
  if (updating_ || item->listed_) return;
  if (item == pendingCell_) pendingCell_ = nullptr;
  list_.push_back(item);
  item->listed_ = true;
  IndexAdd(item);
}

// Keeps each block sorted, which FindCell's binary search depends on. Cells that arrive in order
// are appended; a late one is inserted and shifts at most the cells of its own block.
void TCells::IndexAdd(TCustomXLSItem* item) {
  auto* cell = static_cast<TCell*>(item);
  const auto block = static_cast<size_t>(cell->Row() / kBlockRows);
  if (block >= blocks_.size()) blocks_.resize(block + 1);
  std::vector<TCell*>& cells = blocks_[block];
  const quint32 order = CellOrder(cell);
  if (cells.empty() || CellOrder(cells.back()) < order) {
    cells.push_back(cell);
    return;
  }
  cells.insert(std::lower_bound(cells.begin(), cells.end(), order, CellBefore), cell);
}

// Searches by pointer within one block. An emptied block stays in place, because a block's
// position is derived from the row number.
void TCells::IndexRemove(TCustomXLSItem* item) {
  auto* cell = static_cast<TCell*>(item);
  const auto block = static_cast<size_t>(cell->Row() / kBlockRows);
  if (block >= blocks_.size()) return;
  std::vector<TCell*>& cells = blocks_[block];
  const auto at = std::find(cells.begin(), cells.end(), cell);
  if (at != cells.end()) cells.erase(at);
}

// Gives a new cell the format of its listed row and column. A missing row or column counts as
// having the default index.
void TCells::ApplyRowColumnFormat(TCell& cell) {
  const int d = workbook_->CellFormats().DefaultIndex();
  const TRow* row = sheet_->Rows().FindRow(cell.Row());
  const TColumn* column = sheet_->Columns().FindColumn(cell.Col());
  const int r = row ? row->XFIndex() : d;
  const int c = column ? column->XFIndex() : d;
  if (r == d || c == d) {
    updating_ = true;  // taking the format does not make the cell part of the sheet
    // With at most one format in play the index is copied whole: a default row and a column at 21
    // give the cell 21. If both are default, the cell keeps the default.
    cell.SetXFIndex(r == d ? c : r);
    updating_ = false;
    return;
  }
  // Both carry a format: the row's property wins unless it is the default.
  updating_ = true;
  const TXFRecord rx = row->XF(), cx = column->XF();
  const TFontRecord rf = row->Font(), cf = column->Font();
  for (int s = 0; s < 4; ++s) {
    const auto i = static_cast<size_t>(s);
    // Each side is decided alone, and colour apart from style, so a cell can take its left border
    // from the row and its top border from the column.
    cell.SetBorderColor(s, rx.BorderColor[i] != kAutoBackground ? rx.BorderColor[i] : cx.BorderColor[i]);
    cell.SetBorderStyle(s, rx.BorderStyle[i] != 0 ? rx.BorderStyle[i] : cx.BorderStyle[i]);
  }
  cell.SetFillColor(rx.FillColor != kAutoBackground ? rx.FillColor : cx.FillColor);
  cell.SetPatternColor(rx.PatternColor != kAutoForeground ? rx.PatternColor : cx.PatternColor);
  // For these properties 0 means "not set": a row value of 2 beats a column value of 1, while a
  // row value of 0 lets the 1 through.
  auto pick = [](auto a, auto b) { return a != 0 ? a : b; };
  cell.SetFillPattern(pick(rx.FillPattern, cx.FillPattern));
  cell.SetHorizontalAlignment(pick(rx.HorizontalAlignment, cx.HorizontalAlignment));
  cell.SetVerticalAlignment(pick(rx.VerticalAlignment, cx.VerticalAlignment));
  cell.SetFormatIndex(pick(rx.FormatIndex, cx.FormatIndex));
  cell.SetRotation(pick(rx.Rotation, cx.Rotation));
  cell.SetIndent(pick(rx.Indent, cx.Indent));
  // The on/off properties are joined, not ranked: wrapping or bold set on either one reaches the
  // cell, and the other cannot switch it off.
  cell.SetWrapText(rx.WrapText || cx.WrapText ? 1 : 0);
  cell.SetFontBold(rf.Bold || cf.Bold ? 1 : 0);
  cell.SetFontItalic(rf.Italic || cf.Italic ? 1 : 0);
  cell.SetFontUnderline(rf.Underline || cf.Underline ? 1 : 0);
  cell.SetFontStrikeOut(rf.StrikeOut || cf.StrikeOut ? 1 : 0);
  cell.SetFontUnderlineKind(pick(rf.UnderlineKind, cf.UnderlineKind));
  cell.SetFontScript(pick(rf.Script, cf.Script));
  // Arial and size 10 count as the unset values. A row in Arial 10 crossing a column in another
  // font at 12 gives the cell the column's name and size; a row at 14 keeps its 14.
  cell.SetFontName(rf.GetName() != QLatin1String("Arial") ? rf.GetName() : cf.GetName());
  cell.SetFontColor(rf.Color != kAutoForeground ? rf.Color : cf.Color);
  cell.SetFontSize(rf.Size != 10 ? rf.Size : cf.Size);
  // Must be reached before the cell is handed out, or its later changes would never list it.
  updating_ = false;
}

void TCells::DeleteCell(TCell* cell) { DeleteItem(cell); }

TRow* TRows::FindRow(int index) {
  if (index < 0 || index > 65535) return nullptr;
  return static_cast<TRow*>(FindAt(index));
}

// A missing row comes back as a pending one of default size; reading from it adds nothing to the
// sheet, and the first real change does.
TRow* TRows::GetRow(int index) {
  if (index < 0 || index > 65535) throw EXLSError(5);
  if (TRow* listed = FindRow(index)) return listed;
  return static_cast<TRow*>(MakePending(std::make_unique<TRow>(this, workbook_, static_cast<quint16>(index))));
}

TColumn* TColumns::FindColumn(int index) {
  if (index < 0 || index > 255) return nullptr;
  return static_cast<TColumn*>(FindAt(index));
}

// Columns run from 0 to 255, so 256 throws error 5, while FindColumn answers null for it.
TColumn* TColumns::GetColumn(int index) {
  if (index < 0 || index > 255) throw EXLSError(5);
  if (TColumn* listed = FindColumn(index)) return listed;
  return static_cast<TColumn*>(
      MakePending(std::make_unique<TColumn>(this, workbook_, static_cast<quint16>(index))));
}

// ---------------------------------------------------------------------------
// Ranges and pictures

void TRange::SetName(const QString& name) {
  // A refused name appears in the error text, and the range keeps its old one.
  if (name.contains(QLatin1Char(' '))) throw EXLSError(11, name);
  name_ = name;
}

// Corners may come in either order. Marking lists each cell, so an area of 10 rows and 5 columns
// leaves 50 cells in the sheet, blank ones included. Each cell is marked before the next is looked
// up, as pending cells require.
void TRange::Merge() {
  merged_ = true;
  for (int i = 0; i < Count(); ++i) {
    const TRangeRect r = GetRect(i);
    for (int row = std::min(r.Row1, r.Row2); row <= std::max(r.Row1, r.Row2); ++row)
      for (int col = std::min(r.Col1, r.Col2); col <= std::max(r.Col1, r.Col2); ++col)
        sheet_->Cells().GetCell(row, col)->SetMerged(1);
  }
}

// The pointer stays valid when more ranges are added: growing the vector moves the owning
// pointers, not the ranges.
TRange* TRanges::Add() {
  items_.push_back(std::make_unique<TRange>(sheet_));
  return items_.back().get();
}

TRange* TRanges::GetItem(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return items_[static_cast<size_t>(i)].get();
}

void TXLSImages::AddImage(const QByteArray& source, qint64 position, qint64 count,
                          const TXLSImageAnchor& anchor) {
  auto image = std::make_unique<TXLSImage>();
  // The count is cut to what the source holds: 50 bytes from position 90 of 100 give 10. A
  // position outside the source or a count of 0 or less leaves the data empty, but the image is
  // still added with its anchor.
  if (position >= 0 && position < source.size() && count > 0)
    image->Data = TEasyStream(source.mid(position, std::min(count, source.size() - position)));
  image->Anchor = anchor;
  items_.push_back(std::move(image));
}

const TXLSImage& TXLSImages::GetItem(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return *items_[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// Sheets and workbook

TSheet::TSheet(TWorkbook* workbook, int index)
    : workbook_(workbook),
      index_(index),
      cells_(this, workbook),
      rows_(this, workbook),
      columns_(this, workbook),
      ranges_(this),
      pageSetup_(this) {}

// The check looks at this sheet as well, so passing its current name throws error 6.
void TSheet::SetName(const QString& name) {
  if (const int code = workbook_->Sheets().CheckName(name)) throw EXLSError(static_cast<quint8>(code));
  name_ = name;
}

// Both ends are included, and a first above last does nothing. Calls add up: grouping rows 1 to 10
// and then 3 to 5 puts rows 3 to 5 one level deeper.
void TSheet::GroupRows(int first, int last) {
  for (int i = first; i <= last; ++i) rows_.GetRow(i)->RaiseOutlineLevel();
}

void TSheet::GroupColumns(int first, int last) {
  for (int i = first; i <= last; ++i) columns_.GetColumn(i)->RaiseOutlineLevel();
}

// Counts listed cells, so one that carries only a format widens the range, while rows and columns
// without cells do not. On false the four outputs are left unset.
bool TSheet::UsedRange(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const {
  if (cells_.Count() == 0) return false;
  firstRow = firstCol = INT32_MAX;
  lastRow = lastCol = -1;
  for (int i = 0; i < cells_.Count(); ++i) {
    const TCell* c = cells_.GetItem(i);
    firstRow = std::min<int>(firstRow, c->Row());
    lastRow = std::max<int>(lastRow, c->Row());
    firstCol = std::min<int>(firstCol, c->Col());
    lastCol = std::max<int>(lastCol, c->Col());
  }
  return true;
}

TSheet* TSheets::GetItem(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(QStringLiteral("List index (%1) out of bounds !").arg(index));
  return items_[static_cast<size_t>(index)].get();
}

// The comparison is exact and case-sensitive: "Data" and "data" are two different sheets.
TSheet* TSheets::FindByName(const QString& name) const {
  for (const auto& s : items_)
    if (s->Name() == name) return s.get();
  return nullptr;
}

// The length is tested first, so an empty name gives 7 and a name of blanks gives 6.
int TSheets::CheckName(const QString& name) const {
  if (name.isEmpty() || name.size() >= 256) return 7;
  const QByteArray ansi = WideToAnsi(name, workbook_->Settings().CodePage);
  qsizetype a = 0, b = ansi.size();
  while (a < b && static_cast<unsigned char>(ansi[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(ansi[b - 1]) <= ' ') --b;
  // The trimmed ends serve only to detect a name made of nothing but blanks and control
  // characters. The duplicate test uses the name as given, with its blanks.
  if (a == b || FindByName(name)) return 6;
  return 0;
}

// A bad name throws before a sheet exists. The new sheet's index is the count before it is added,
// which equals the position returned; the name is stored directly because it has just been
// checked.
int TSheets::Add(const QString& name) {
  if (const int code = CheckName(name)) throw EXLSError(static_cast<quint8>(code));
  auto sheet = std::make_unique<TSheet>(workbook_, Count());
  sheet->name_ = name;
  items_.push_back(std::move(sheet));
  return Count() - 1;
}

// The tables are made before the sheets because a new cell, row or column asks the cell-format
// table for its default index. A count of 0 gives a workbook without sheets.
TWorkbook::TWorkbook(int sheetCount, const TWorkbookSettings& settings) : settings_(settings) {
  formatStrings_ = std::make_unique<TFormatStrings>();
  fonts_ = std::make_unique<TVirtualFontTable>();
  cellFormats_ = std::make_unique<TVirtualXFTable>();
  sheets_ = std::make_unique<TSheets>(this);
  for (int i = 1; i <= sheetCount; ++i) sheets_->Add(QStringLiteral("Sheet%1").arg(i));
}

// Members are destroyed in reverse order of declaration, so sheets_, declared last, goes before
// the tables its items refer to. Moving it up in the class would reverse that.
TWorkbook::~TWorkbook() = default;

// Pointers to sheets, cells or ranges obtained earlier are invalid after this. Settings and State
// are kept, and the workbook has no sheets until Add is called.
void TWorkbook::Clear() {
  sheets_.reset();  // the items go before the tables they point into
  sheets_ = std::make_unique<TSheets>(this);
  formatStrings_ = std::make_unique<TFormatStrings>();
  fonts_ = std::make_unique<TVirtualFontTable>();
  cellFormats_ = std::make_unique<TVirtualXFTable>();
  // The palette belongs to the workbook's contents: a file read next starts
  // from the default colours.
  palette_.Reset();
  linkTable_.Clear();
  PasswordHash = 0;
}

}  // namespace xls

/*
 * Converts cell formats and fonts between model records, fixed-size byte keys and the file's XF
 * and FONT bodies, and holds the palette and the column width arithmetic. The tables store the
 * byte keys: Load copies a row into the current record, the caller edits that, and Commit finds or
 * adds the result. Equal records must therefore give equal bytes, and a stored row is not changed
 * by editing a loaded copy. Model colours run from 1 to 58 and are shifted by 7 against the file's
 * indexes, while palette values carry red in the low byte.
 */
#include "platform/xls/XLSFormats.h"

#include <cmath>
#include <cstring>

namespace xls {

namespace {

// Bytes past the end read as 0, so the decoders accept a short body and see its absent fields as
// zeros.
quint8 ByteAt(const QByteArray& b, int i) { return i < b.size() ? static_cast<quint8>(b[i]) : 0; }
quint16 WordAt(const QByteArray& b, int i) { return static_cast<quint16>(ByteAt(b, i) | (ByteAt(b, i + 1) << 8)); }
quint32 LongAt(const QByteArray& b, int i) {
  return static_cast<quint32>(WordAt(b, i)) | (static_cast<quint32>(WordAt(b, i + 2)) << 16);
}
// Low byte first. The array must already reach i + 1; the callers create it at full size
// beforehand.
void PutWord(QByteArray& b, int i, quint16 v) {
  b[i] = static_cast<char>(v & 0xFF);
  b[i + 1] = static_cast<char>(v >> 8);
}
void PutLong(QByteArray& b, int i, quint32 v) {
  PutWord(b, i, static_cast<quint16>(v & 0xFFFF));
  PutWord(b, i + 2, static_cast<quint16>(v >> 16));
}

}  // namespace

// This layout is the table's key, so each field needs its place both here and in FromBytes; a
// field left out would make two different formats count as the same. Words fill bytes 0 to 3,
// single bytes 4 to 12, border colours 13 to 16, border styles 17 to 20, and the two flags 21 and
// 22.
QByteArray TXFRecord::Bytes() const {
  QByteArray b(23, '\0');
  PutWord(b, 0, FontIndex);
  PutWord(b, 2, FormatIndex);
  const quint8 bytes[] = {HorizontalAlignment, VerticalAlignment, Rotation, WrapText, FillPattern,
                          PatternColor, FillColor, Merged, Indent};
  for (int i = 0; i < 9; ++i) b[4 + i] = static_cast<char>(bytes[i]);
  for (int i = 0; i < 4; ++i) {
    b[13 + i] = static_cast<char>(BorderColor[static_cast<size_t>(i)]);
    b[17 + i] = static_cast<char>(BorderStyle[static_cast<size_t>(i)]);
  }
  b[21] = static_cast<char>(IsStyle);
  b[22] = static_cast<char>(Locked);
  return b;
}

TXFRecord TXFRecord::FromBytes(const QByteArray& b) {
  TXFRecord r;
  // An array of another size, an empty one included, gives a default record.
  if (b.size() != 23) return r;
  r.FontIndex = WordAt(b, 0);
  r.FormatIndex = WordAt(b, 2);
  quint8* bytes[] = {&r.HorizontalAlignment, &r.VerticalAlignment, &r.Rotation, &r.WrapText, &r.FillPattern,
                     &r.PatternColor, &r.FillColor, &r.Merged, &r.Indent};
  for (int i = 0; i < 9; ++i) *bytes[i] = ByteAt(b, 4 + i);
  for (int i = 0; i < 4; ++i) {
    r.BorderColor[static_cast<size_t>(i)] = ByteAt(b, 13 + i);
    r.BorderStyle[static_cast<size_t>(i)] = ByteAt(b, 17 + i);
  }
  r.IsStyle = ByteAt(b, 21);
  r.Locked = ByteAt(b, 22);
  return r;
}

QByteArray TFontRecord::Bytes() const {
  // 7 single bytes, 2 for the size and 100 name characters of 2 bytes make 209.
  QByteArray b(209, '\0');
  const quint8 bytes[] = {Bold, Italic, Underline, StrikeOut, UnderlineKind, Script, Color};
  for (int i = 0; i < 7; ++i) b[i] = static_cast<char>(bytes[i]);
  PutWord(b, 7, Size);
  for (int i = 0; i < 100; ++i) PutWord(b, 9 + 2 * i, Name[static_cast<size_t>(i)]);
  return b;
}

TFontRecord TFontRecord::FromBytes(const QByteArray& b) {
  TFontRecord r;
  if (b.size() != 209) return r;
  quint8* bytes[] = {&r.Bold, &r.Italic, &r.Underline, &r.StrikeOut, &r.UnderlineKind, &r.Script, &r.Color};
  for (int i = 0; i < 7; ++i) *bytes[i] = ByteAt(b, i);
  r.Size = WordAt(b, 7);
  for (int i = 0; i < 100; ++i) r.Name[static_cast<size_t>(i)] = WordAt(b, 9 + 2 * i);
  return r;
}

// The name ends at the first zero, or after 100 characters when it fills the array and has no
// terminator.
QString TFontRecord::GetName() const {
  qsizetype n = 0;
  while (n < static_cast<qsizetype>(Name.size()) && Name[static_cast<size_t>(n)] != 0) ++n;
  return QString(reinterpret_cast<const QChar*>(Name.data()), n);
}

void TFontRecord::SetName(const QString& name) {
  // Clearing first matters for the key: the tail of a longer earlier name would make equal fonts
  // differ. Names beyond 100 characters are cut.
  Name.fill(0);
  const qsizetype n = std::min<qsizetype>(name.size(), static_cast<qsizetype>(Name.size()));
  for (qsizetype i = 0; i < n; ++i) Name[static_cast<size_t>(i)] = name[i].unicode();
}

// ---------------------------------------------------------------------------

int TVirtualDataTable::FindOrAdd(const QByteArray& bytes) {
  const int at = IndexOf(bytes);
  return at >= 0 ? at : Add(bytes);
}

// Changed bytes are looked up or added and the row they came from is left alone, as other users
// may share its index. Old bytes left empty by ResetCurrent cannot equal a full record, so a fresh
// record also takes the path of FindOrAdd.
int TVirtualDataTable::Store(const QByteArray& oldBytes, const QByteArray& newBytes) {
  if (oldBytes == newBytes) {
    const int at = IndexOf(oldBytes);
    if (at >= 0) return at;
  }
  return FindOrAdd(newBytes);
}

// Commits a default record, then loads it back so that defaultBytes_ holds the key exactly as
// stored; EnsureDefault searches for it later.
TVirtualXFTable::TVirtualXFTable() {
  ResetCurrent();
  defaultIndex_ = Commit();
  Load(defaultIndex_);
  defaultBytes_ = loadedFrom_;
}

// Emptying loadedFrom_ marks the record as not taken from a row. The returned reference is to the
// one current record, which the next reset or Load overwrites.
TXFRecord& TVirtualXFTable::ResetCurrent() {
  current_ = TXFRecord();
  loadedFrom_.clear();
  return current_;
}

// Drops the default row too, while defaultIndex_ keeps its old value; EnsureDefault has to run
// before that index is used again.
void TVirtualXFTable::Clear() {
  table_.Clear();
  ResetCurrent();
}

TXFRecord& TVirtualXFTable::Load(int index) {
  loadedFrom_ = table_.Get(index);
  current_ = TXFRecord::FromBytes(loadedFrom_);
  return current_;
}

TXFRecord TVirtualXFTable::Get(int index) const { return TXFRecord::FromBytes(table_.Get(index)); }

int TVirtualXFTable::Commit() { return table_.Store(loadedFrom_, current_.Bytes()); }

// Skips the search that Commit makes, so equal records can take separate rows.
int TVirtualXFTable::Append() { return table_.Add(current_.Bytes()); }

// After the table was refilled the default may sit at another index or be absent. When absent it
// is committed anew, which also discards the record being edited.
void TVirtualXFTable::EnsureDefault() {
  const int at = table_.IndexOf(defaultBytes_);
  if (at >= 0) {
    defaultIndex_ = at;
    return;
  }
  ResetCurrent();
  defaultIndex_ = Commit();
}

// Starts the table with one default font; unlike the XF table, it keeps no index or key for it.
TVirtualFontTable::TVirtualFontTable() {
  ResetCurrent();
  Commit();
}

TFontRecord& TVirtualFontTable::ResetCurrent() {
  current_ = TFontRecord();
  loadedFrom_.clear();
  return current_;
}

void TVirtualFontTable::Clear() {
  table_.Clear();
  ResetCurrent();
}

TFontRecord& TVirtualFontTable::Load(int index) {
  loadedFrom_ = table_.Get(index);
  current_ = TFontRecord::FromBytes(loadedFrom_);
  return current_;
}

TFontRecord TVirtualFontTable::Get(int index) const { return TFontRecord::FromBytes(table_.Get(index)); }

int TVirtualFontTable::Commit() { return table_.Store(loadedFrom_, current_.Bytes()); }

int TVirtualFontTable::Append() { return table_.Add(current_.Bytes()); }

// Font, alignment, rotation and colours are not compared, so a record that differs just in those
// still counts as default.
bool IsDefaultXF(const TXFRecord& r) {
  return r.FormatIndex == 0 && r.WrapText == 0 && r.FillPattern == 0 && r.Merged == 0 && r.Indent == 0 &&
         r.Locked == 1 && r.BorderStyle[0] == 0 && r.BorderStyle[1] == 0 && r.BorderStyle[2] == 0 &&
         r.BorderStyle[3] == 0;
}

// ---------------------------------------------------------------------------

void DecodeXFRecord(const QByteArray& body, TXFRecord& r) {
  r.FontIndex = WordAt(body, 0);
  r.FormatIndex = WordAt(body, 2);
  const quint16 protection = WordAt(body, 4);
  r.Locked = protection & 1;
  r.IsStyle = (protection >> 2) & 1;
  const quint8 align = ByteAt(body, 6);
  r.HorizontalAlignment = align & 7;
  r.WrapText = (align >> 3) & 1;
  r.VerticalAlignment = (align >> 4) & 7;
  r.Rotation = ByteAt(body, 7);
  r.Indent = WordAt(body, 8) & 0x0F;
  // Merged is not taken from the record, although EncodeXFRecord writes it.
  r.Merged = 0;
  const quint16 styles = WordAt(body, 10);
  // Four bits per side in the order left, right, top, bottom: 0x0021 gives left style 1 and right
  // style 2.
  for (int side = 0; side < 4; ++side) r.BorderStyle[static_cast<size_t>(side)] = (styles >> (4 * side)) & 0x0F;
  const quint16 leftRight = WordAt(body, 12);
  const quint32 topBottom = LongAt(body, 14);
  // Each colour takes 7 bits, so the second of a pair starts at bit 7; the fill pattern has the
  // top 6 bits of the long.
  r.BorderColor[0] = FileIndexToColor(leftRight & 0x7F);
  r.BorderColor[1] = FileIndexToColor((leftRight >> 7) & 0x7F);
  r.BorderColor[2] = FileIndexToColor(topBottom & 0x7F);
  r.BorderColor[3] = FileIndexToColor((topBottom >> 7) & 0x7F);
  r.FillPattern = static_cast<quint8>((topBottom >> 26) & 0x3F);
  const quint16 fill = WordAt(body, 18);
  const quint8 first = FileIndexToColor(fill & 0x7F);
  const quint8 second = FileIndexToColor((fill >> 7) & 0x7F);
  // In a solid fill (pattern 1) the file's first colour is the one that covers the cell, so it
  // becomes FillColor. Other patterns draw it over the second. EncodeXFRecord makes the same swap
  // in reverse, and the two must stay matched.
  if (r.FillPattern == 1) {
    r.FillColor = first;
    r.PatternColor = second;
  } else {
    r.PatternColor = first;
    r.FillColor = second;
  }
}

QByteArray EncodeXFRecord(const TXFRecord& r) {
  QByteArray b(20, '\0');
  PutWord(b, 0, r.FontIndex);
  PutWord(b, 2, r.FormatIndex);
  // A style record has bit 2 set, which is what decoding tests, and all ones in the upper 12 bits,
  // where a cell record names its parent style.
  PutWord(b, 4, r.IsStyle ? static_cast<quint16>(0xFFF4 | (r.Locked & 1)) : static_cast<quint16>(r.Locked & 1));
  b[6] = static_cast<char>((r.HorizontalAlignment & 7) | ((r.WrapText & 1) << 3) | ((r.VerticalAlignment & 7) << 4));
  b[7] = static_cast<char>(r.Rotation);
  PutWord(b, 8, static_cast<quint16>((r.Indent & 0x0F) | ((r.Merged & 1) << 5) | (1 << 10)));
  quint16 styles = 0;
  for (int side = 0; side < 4; ++side)
    styles |= static_cast<quint16>((r.BorderStyle[static_cast<size_t>(side)] & 0x0F) << (4 * side));
  PutWord(b, 10, styles);
  // A side without a line gets colour 0, whatever its colour field holds. With lines left and
  // right in colour 1, both give file index 8 and the word is 8 + 8 * 128 = 1032.
  auto sideColor = [&](int side) -> quint32 {
    const auto s = static_cast<size_t>(side);
    return r.BorderStyle[s] != 0 ? ColorToFileIndex(r.BorderColor[s]) : 0;
  };
  PutWord(b, 12, static_cast<quint16>(sideColor(0) | (sideColor(1) << 7)));
  PutLong(b, 14, sideColor(2) | (sideColor(3) << 7) | (static_cast<quint32>(r.FillPattern & 0x3F) << 26));
  const quint8 first = r.FillPattern == 1 ? r.FillColor : r.PatternColor;
  const quint8 second = r.FillPattern == 1 ? r.PatternColor : r.FillColor;
  PutWord(b, 18, static_cast<quint16>(ColorToFileIndex(first) | (ColorToFileIndex(second) << 7)));
  return b;
}

namespace {
// The position is the UnderlineKind and the value the file's byte, so kind 3 is written as 0x21.
constexpr quint8 kUnderlineCodes[5] = {0x00, 0x01, 0x02, 0x21, 0x22};
}

void DecodeFontRecord(const QByteArray& body, TFontRecord& r) {
  r = TFontRecord();
  // The file counts twentieths of a point and the model whole points: 200 gives 10, and 210, which
  // is 10.5, rounds up to 11.
  r.Size = static_cast<quint16>(std::lround(WordAt(body, 0) / 20.0));
  const quint16 options = WordAt(body, 2);
  r.Italic = (options >> 1) & 1;
  r.StrikeOut = (options >> 3) & 1;
  r.Color = FileIndexToColor(WordAt(body, 4));
  r.Bold = WordAt(body, 6) == 700 ? 1 : 0;
  r.Script = static_cast<quint8>(WordAt(body, 8));
  const quint8 underline = ByteAt(body, 10);
  // An underline code outside the table leaves the kind at 0 while Underline is still set;
  // encoding such a font writes code 1.
  r.UnderlineKind = 0;
  for (quint8 k = 0; k < 5; ++k)
    if (kUnderlineCodes[k] == underline) r.UnderlineKind = k;
  r.Underline = underline != 0 ? 1 : 0;
  const int length = ByteAt(body, 14);
  const bool wide = ByteAt(body, 15) & 1;
  QString name;
  for (int i = 0; i < length; ++i) {
    const int at = 16 + (wide ? 2 * i : i);
    // A name cut off by the end of the body keeps the characters that are complete.
    if (at + (wide ? 2 : 1) > body.size()) break;
    name += QChar(wide ? WordAt(body, at) : static_cast<char16_t>(ByteAt(body, at)));
  }
  r.SetName(name);
}

QByteArray EncodeFontRecord(const TFontRecord& r) {
  const QString name = r.GetName();
  QByteArray b(16 + 2 * name.size(), '\0');
  PutWord(b, 0, static_cast<quint16>(r.Size * 20));
  PutWord(b, 2, static_cast<quint16>((r.Italic ? 2 : 0) | (r.StrikeOut ? 8 : 0)));
  PutWord(b, 4, ColorToFileIndex(r.Color));
  PutWord(b, 6, r.Bold ? 700 : 400);
  PutWord(b, 8, r.Script);
  quint8 underline = r.UnderlineKind < 5 ? kUnderlineCodes[r.UnderlineKind] : 0;
  // Covers a font marked as underlined without a kind, which would otherwise be written with no
  // underline.
  if (r.Underline && underline == 0) underline = 1;
  b[10] = static_cast<char>(underline);
  b[11] = 0;  // family
  b[12] = 1;  // character set
  b[13] = 0;
  // GetName returns at most 100 characters, so the count fits its byte. The 1 that follows marks
  // two-byte characters, which is how the name is written below.
  b[14] = static_cast<char>(name.size());
  b[15] = 1;
  for (qsizetype i = 0; i < name.size(); ++i) PutWord(b, 16 + 2 * static_cast<int>(i), name[i].unicode());
  return b;
}

// ---------------------------------------------------------------------------

quint8 ColorToFileIndex(quint8 color) { return static_cast<quint8>((color & 0x7F) + 7); }

// Undoes the shift for indexes 8 to 65; others, such as 0 or 0x7FFF, fall back to colour 1.
quint8 FileIndexToColor(quint16 fileIndex) {
  return fileIndex >= 8 && fileIndex <= 65 ? static_cast<quint8>(fileIndex - 7) : 1;
}

namespace {
// The file format's default palette (file indexes 8 to 63) as 0xRRGGBB.
constexpr quint32 kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Swaps red and blue, so 0xFF9900 becomes 0x0099FF; applying it twice gives the input back.
quint32 RgbToColorRef(quint32 rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The standard system colours (0xRRGGBB), standing in for the desktop's.
constexpr quint32 kSystemColors[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
}  // namespace

// A high byte of exactly 0x80 makes the low byte a system colour number: 0x8000000D picks entry
// 13, 0x3399FF, and returns 0xFF9933. Numbers from 31 up give black, and other values just lose
// their high byte.
quint32 ResolveSystemColor(quint32 windowsColor) {
  if ((windowsColor & 0xFF000000u) == 0x80000000u) {
    const quint32 n = windowsColor & 0xFF;
    return n < 31 ? RgbToColorRef(kSystemColors[n]) : 0;
  }
  return windowsColor & 0x00FFFFFFu;
}

void TPalette::Reset() {
  colors_.fill(0);
  // File indexes 8 to 63 land on colours 1 to 56, in step with FileIndexToColor. Colours 57 and 58
  // have no default here and stay 0.
  for (int i = 0; i < 56; ++i) colors_[static_cast<size_t>(i + 1)] = RgbToColorRef(kDefaultPalette[i]);
}

quint32 TPalette::Color(int index) const {
  return index >= 1 && index <= 58 ? colors_[static_cast<size_t>(index)] : 0;
}

// The value is stored in the order it comes, so it must already have red in the low byte, as the
// entries set by Reset do. An index outside 1 to 58 is ignored.
void TPalette::SetColor(int index, quint32 rgb) {
  if (index >= 1 && index <= 58) colors_[static_cast<size_t>(index)] = rgb & 0x00FFFFFFu;
}

quint8 TPalette::NearestColor(quint32 windowsColor) const {
  const quint32 c = ResolveSystemColor(windowsColor);
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  long best = 0xFFFFFF;
  quint8 bestIndex = 1;
  for (int i = 1; i <= 58; ++i) {
    const quint32 p = colors_[static_cast<size_t>(i)];
    const int dr = r - static_cast<int>(p & 0xFF), dg = g - static_cast<int>((p >> 8) & 0xFF),
              db = b - static_cast<int>((p >> 16) & 0xFF);
    const long d = std::lround(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
    // Distances are rounded to whole numbers and a tie keeps the lower index. Blue (0xFF0000 here)
    // occurs in the default palette as colours 5 and 32, and gives 5.
    if (d < best) {
      best = d;
      bestIndex = static_cast<quint8>(i);
    }
  }
  return bestIndex;
}

// The file's codes are 1 left, 2 centre and 3 right, so 0 means left, 1 right and other values
// centre.
quint8 AlignmentToFile(int alignment) {
  switch (alignment) {
    case 0: return 1;
    case 1: return 3;
    default: return 2;
  }
}

// ---------------------------------------------------------------------------

TDisplayMetrics TDisplayMetrics::ForDpi(int dotsPerInch) {
  TDisplayMetrics m;
  // 96 dots keep the member defaults; other resolutions share this one set, so 120 and 144 give
  // equal metrics.
  if (dotsPerInch != 96) {
    m.CharWidth = 9;
    m.ColumnMargin = 7;
    m.SmallWidthFactor = 0.0626;
    m.PointsPerPixel = 0.6;
    m.DefaultColumnWidth = 80;
    m.DefaultRowHeight = 22;
  }
  return m;
}

const TDisplayMetrics& TDisplayMetrics::Screen() {
  // Worked out once, on the first call: ScreenDpi has to be set before then, and a later change
  // has no effect. Without it 96 is assumed.
  static const TDisplayMetrics metrics = [] {
    return ForDpi(ScreenDpi ? ScreenDpi() : 96);
  }();
  return metrics;
}

// Wide columns lose a fixed margin before the division, narrow ones scale in proportion. With a
// character width of 9 and a margin of 7, 80 pixels are 73 / 9 = 8.11 characters.
double TDisplayMetrics::PixelsToCharacters(double px) const {
  return px > 11 ? (px - ColumnMargin) / CharWidth : px * SmallWidthFactor;
}

double TDisplayMetrics::CharactersToPixels(double w) const {
  return w >= 1 ? w * CharWidth + ColumnMargin : w / SmallWidthFactor;
}

// File widths count 1/256 of a character and include the margin: with the same metrics 8
// characters are 79 pixels, and 79 / 9 * 256 rounds to 2247.
int TDisplayMetrics::CharactersToFileWidth(double w) const {
  return static_cast<int>(std::lround(CharactersToPixels(w) / CharWidth * 256));
}

double TDisplayMetrics::FileWidthToCharacters(double units) const {
  return PixelsToCharacters(units / 256 * CharWidth);
}

}  // namespace xls

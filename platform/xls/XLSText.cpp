/*
 * Text conversions run through one pair of helpers that choose the codec, so the byte-string forms
 * and the case changes built on them share the same fallback to Windows-1252. Keyed property
 * strings are edited by searching for a separator-bounded key and splicing bytes around it. Cell
 * references are parsed bottom up: column letters and a checked row number make a cell, and two
 * cells make a rectangle. The parsers return false on bad input and write their output argument
 * only on success.
 */
#include "platform/xls/XLSText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/xls/XLSContainers.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"

namespace xls {

namespace {

quint32 Effective(quint32 codePage) { return codePage == 0 ? kDefaultCodePage : codePage; }

// Code page 1251 becomes "windows-1251"; UTF-8 and Latin-1 are named separately because they don't
// follow that pattern. A name Qt doesn't know makes the converter invalid, which sends the caller
// to 1252.
QByteArray CodecName(quint32 codePage) {
  if (codePage == 65001) return "UTF-8";
  if (codePage == 28591) return "ISO-8859-1";
  return "windows-" + QByteArray::number(codePage);
}

// Windows-1252 goes through the program's own codec, which keeps every byte;
// other code pages through Qt's converters when it knows them, else 1252.
QString Decode(const QByteArray& text, quint32 codePage) {
  codePage = Effective(codePage);
  if (codePage != kDefaultCodePage) {
    QStringDecoder decoder(CodecName(codePage).constData());
    if (decoder.isValid()) return decoder.decode(text);
  }
  return os::FromCp1252(text);
}

// Must choose its codec exactly as Decode does, because ChangeCase relies on encoding and decoding
// being inverses.
QByteArray Encode(const QString& text, quint32 codePage) {
  codePage = Effective(codePage);
  if (codePage != kDefaultCodePage) {
    QStringEncoder encoder(CodecName(codePage).constData());
    if (encoder.isValid()) return encoder.encode(text);
  }
  return os::ToCp1252(text);
}

// One character changed in case when the result still fits the code page as
// one byte; otherwise the character is kept.
QByteArray ChangeCase(const QByteArray& text, quint32 codePage, bool upper) {
  QByteArray out;
  out.reserve(text.size());
  for (char b : text) {
    const QByteArray one(1, b);
    const QString w = Decode(one, codePage);
    // A byte that isn't one whole character by itself, such as part of a multi-byte sequence, is
    // copied as it is. Every pass adds one byte, so the result is as long as the input.
    if (w.size() != 1) {
      out += b;
      continue;
    }
    const QString changed = upper ? w.toUpper() : w.toLower();
    // Changing case can lengthen a character: "ß" becomes "SS", two units, so its byte is kept.
    const QByteArray back = changed.size() == 1 ? Encode(changed, codePage) : QByteArray();
    // An encoder may substitute another byte for a character the code page lacks. Decoding the
    // byte again and comparing rejects such a substitute.
    if (back.size() == 1 && Decode(back, codePage) == changed)
      out += back;
    else
      out += b;
  }
  return out;
}

}  // namespace

QString AnsiToWide(const QByteArray& text, quint32 codePage) {
  if (text.isEmpty()) return QString();
  return Decode(text, codePage);
}

// The text is converted before it is cut, so capacity counts UTF-16 units and not bytes of the
// 8-bit text.
QString AnsiToWideBuffer(const QByteArray& text, int capacity, quint32 codePage) {
  if (capacity <= 1) return QString();
  return AnsiToWide(text, codePage).left(capacity - 1);
}

QByteArray WideToAnsi(const QString& text, quint32 codePage) {
  if (text.isEmpty()) return QByteArray();
  return Encode(text, codePage);
}

QByteArray WideCharsToAnsi(const QChar* chars, qsizetype count, quint32 codePage) {
  if (count <= 0 || !chars) return QByteArray();
  return Encode(QString(chars, count), codePage);
}

QByteArray Utf16BytesToAnsi(const QByteArray& bytes, quint32 codePage) {
  return WideToAnsi(BytesToWide(bytes), codePage);
}

// Writes the low byte first whatever the machine's byte order: U+20AC becomes AC 20.
QByteArray WideToBytes(const QString& text) {
  QByteArray out(text.size() * 2, '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    out[2 * i] = static_cast<char>(u & 0xFF);
    out[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return out;
}

QString BytesToWide(const QByteArray& bytes) {
  const qsizetype n = bytes.size() / 2;
  QString out(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) {
    // Without the unsigned casts a byte from 0x80 up would be sign-extended and overwrite the
    // other half: E9 00 would give 0xFFE9 where char is signed.
    const auto lo = static_cast<unsigned char>(bytes[2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
  }
  return out;
}

QByteArray AnsiToUtf16Bytes(const QByteArray& text, quint32 codePage) {
  return WideToBytes(AnsiToWide(text, codePage));
}

// Pads each byte with a zero high byte and consults no code page, so 0x80 becomes U+0080, not the
// euro sign that 1252 assigns to it.
QByteArray AnsiToLatinBytes(const QByteArray& text) {
  QByteArray out(text.size() * 2, '\0');
  for (qsizetype i = 0; i < text.size(); ++i) out[2 * i] = text[i];
  return out;
}

QByteArray AnsiToBiffString(const QByteArray& text, quint32 codePage) {
  const QString wide = AnsiToWide(text, codePage);
  bool narrow = true;
  for (QChar c : wide)
    if (c.unicode() >= 0x100) narrow = false;
  // Empty text counts as narrow and gives the single byte 0.
  if (narrow) return QByteArray(1, '\0') + text;
  return QByteArray(1, '\1') + WideToBytes(wide);
}

void BiffStringToWide(const QByteArray& bytes, QString& result) {
  if (bytes.isEmpty() || bytes[0] != '\1') return;
  result = BytesToWide(bytes.mid(1));
}

QString WideReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
  // An empty search text would match at every position without advancing, and the loop would never
  // end.
  if (oldText.isEmpty()) return text;
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(oldText, from, Qt::CaseSensitive);
    if (at < 0) break;
    out += QStringView(text).mid(from, at - from);
    out += newText;
    // The search resumes after the match in the source text, so inserted text is not searched
    // again and replacing "a" with "aa" ends.
    from = at + oldText.size();
  }
  out += QStringView(text).mid(from);
  return out;
}

QByteArray AnsiUpperCase(const QByteArray& text, quint32 codePage) { return ChangeCase(text, codePage, true); }

QByteArray AnsiLowerCase(const QByteArray& text, quint32 codePage) { return ChangeCase(text, codePage, false); }

// Each unit from 1 to 0xFF is taken as a byte of the code page and the lowered byte is stored back
// as the unit's value. Reading lowered[0] relies on ChangeCase returning one byte for one byte.
QString WideLowerCase(const QString& text, quint32 codePage) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t u = out[i].unicode();
    if (u == 0 || u >= 0x100) continue;
    const QByteArray lowered = AnsiLowerCase(QByteArray(1, static_cast<char>(u)), codePage);
    out[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(lowered[0])));
  }
  return out;
}

// ---------------------------------------------------------------------------

const QByteArray kKeySeparator("\xFF\x00\xFF\x63", 4);

// Replaces the first entry with this key where it stands, or appends one. An empty value makes the
// new entry empty, which removes the old one.
QByteArray SetKeyedValue(const QByteArray& properties, const QByteArray& key, const QByteArray& value) {
  const QByteArray entry =
      value.isEmpty() ? QByteArray() : kKeySeparator + key + kKeySeparator + value + kKeySeparator;
  // The separators on both sides keep a key from matching the tail of a longer key.
  const QByteArray marker = kKeySeparator + key + kKeySeparator;
  const qsizetype p = properties.indexOf(marker);
  if (p < 0) return properties + entry;
  const qsizetype end = properties.indexOf(kKeySeparator, p + marker.size());
  // An entry without its closing separator ends the string: the entries
  // before it stay, the damaged one is replaced.
  if (end < 0) return properties.left(p) + entry;
  // Entries don't share separators, so the old closing one is cut along with its entry and the
  // neighbours stay whole.
  return properties.left(p) + entry + properties.mid(end + kKeySeparator.size());
}

// A missing key and an entry without its closing separator both give an empty result.
QByteArray GetKeyedValue(const QByteArray& properties, const QByteArray& key) {
  const QByteArray marker = kKeySeparator + key + kKeySeparator;
  const qsizetype p = properties.indexOf(marker);
  if (p < 0) return QByteArray();
  const qsizetype start = p + marker.size();
  const qsizetype end = properties.indexOf(kKeySeparator, start);
  if (end < 0) return QByteArray();
  return properties.mid(start, end - start);
}

// ---------------------------------------------------------------------------

bool ColumnLettersToIndex(const QString& letters, int& index) {
  const QString up = letters.toUpper();
  if (up.isEmpty()) return false;
  qint64 value = 0;
  for (QChar c : up) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return false;
    // Letters are digits 1 to 26 with no zero: "AB" is 1 * 26 + 2 = 28, index 27. Checking the
    // limit after each letter keeps long input from overflowing the 64-bit value.
    value = value * 26 + (c.unicode() - 'A' + 1);
    if (value > 0x7FFFFFFF) return false;
  }
  index = static_cast<int>(value - 1);
  return true;
}

QString IndexToColumnLetters(int index) {
  if (index < 0) return QString();
  QString out;
  // Widened before adding 1, which would overflow int at its maximum.
  qint64 n = static_cast<qint64>(index) + 1;
  while (n > 0) {
    // Subtracting 1 first makes up for the missing zero digit. Index 27 starts as n = 28:
    // remainder 1 gives B, then n = 1 gives A, so "AB".
    const int rem = static_cast<int>((n - 1) % 26);
    out.prepend(QChar(u'A' + rem));
    n = (n - 1) / 26;
  }
  return out;
}

bool StrToIntChecked(const QString& text, int& value) {
  qint64 v = 0;
  if (!os::TryStrToInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Accepts either case and a "$" before either part: "$b7" gives Row 6, Col 1, Flags 1. Row and Col
// count from 0.
bool ParseCellRef(const QString& text, TCellRef& ref) {
  QString s = text.toUpper();
  quint8 flags = 0;
  if (s.startsWith(QLatin1Char('$'))) {
    flags |= 1;
    s.remove(0, 1);
  }
  qsizetype n = 0;
  while (n < s.size() && s[n] >= QLatin1Char('A') && s[n] <= QLatin1Char('Z')) ++n;
  const QString letters = s.left(n);
  QString rowPart = s.mid(n);
  if (rowPart.startsWith(QLatin1Char('$'))) {
    flags |= 2;
    rowPart.remove(0, 1);
  }
  int row = 0, col = 0;
  if (!StrToIntChecked(rowPart, row)) return false;
  if (!ColumnLettersToIndex(letters, col)) return false;
  // Rows 1 to 65536 and columns A to IV exist; anything else is refused
  // rather than wrapped onto another cell.
  if (row < 1 || row > 65536 || col > 255) return false;
  // The range check above makes these narrowing casts exact: "IV65536" gives Row 65535 and Col
  // 255, the largest values the fields hold.
  ref.Row = static_cast<quint16>(row - 1);
  ref.Col = static_cast<quint8>(col);
  ref.Flags = flags;
  return true;
}

// A single reference gives a one-cell rectangle. Corners are stored in the order written, so
// "B2:A1" leaves Row1 greater than Row2.
bool ParseRangeRef(const QString& text, TRangeRect& rect) {
  TCellRef first, second;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    if (!ParseCellRef(text, first)) return false;
    second = first;
  } else {
    if (!ParseCellRef(text.left(colon), first) || !ParseCellRef(text.mid(colon + 1), second)) return false;
  }
  rect.Row1 = first.Row;
  rect.Col1 = first.Col;
  rect.Row2 = second.Row;
  rect.Col2 = second.Col;
  // "$A1:B$2" has first flags 1 and second flags 2, giving 2 * 4 + 1 = 9.
  rect.Flags = static_cast<quint8>(second.Flags * 4 + first.Flags);
  return true;
}

// ---------------------------------------------------------------------------

int TRangeRects::AddRect(quint16 row1, quint16 row2, quint8 col1, quint8 col2) {
  TRangeRect r;
  r.Row1 = row1;
  r.Row2 = row2;
  r.Col1 = col1;
  r.Col2 = col2;
  return AddRectRecord(r);
}

// Returns the new rectangle's index, which stays valid because the list only grows at its end.
int TRangeRects::AddRectRecord(const TRangeRect& rect) {
  rects_.push_back(rect);
  return Count() - 1;
}

void TRangeRects::AddRects(const TRangeRects& other) {
  const std::vector<TRangeRect> copy = other.rects_;  // safe when other is this list
  rects_.insert(rects_.end(), copy.begin(), copy.end());
}

const TRangeRect& TRangeRects::GetRect(int i) const {
  // The vector access below does no bounds check of its own, so a bad index has to be stopped
  // here.
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return rects_[static_cast<size_t>(i)];
}

quint32 TCellCoords::Get(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return items_[static_cast<size_t>(i)];
}

}  // namespace xls

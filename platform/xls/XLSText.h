#pragma once
// Text conversions of the spreadsheet component set (8-bit text in a code
// page, UTF-16 text, byte strings of UTF-16 code units), the keyed property
// string of a cell, A1-style cell references and lists of cell rectangles.
//
// 8-bit ("ANSI") text is a QByteArray, UTF-16 text a QString. Every
// conversion takes the code page of the workbook in use; code page 0 means
// the system's ANSI code page, Windows-1252 on this program's workstations.
#include <QByteArray>
#include <QString>

#include <vector>

namespace xls {

constexpr quint32 kDefaultCodePage = 1252;

// Conversions (lengths in characters unless bytes are named).
QString AnsiToWide(const QByteArray& text, quint32 codePage = 0);
// At most capacity - 1 characters (the caller's buffer keeps one for a terminator).
QString AnsiToWideBuffer(const QByteArray& text, int capacity, quint32 codePage = 0);
QByteArray WideToAnsi(const QString& text, quint32 codePage = 0);
QByteArray WideCharsToAnsi(const QChar* chars, qsizetype count, quint32 codePage = 0);
QByteArray Utf16BytesToAnsi(const QByteArray& bytes, quint32 codePage = 0);
QByteArray WideToBytes(const QString& text);
QString BytesToWide(const QByteArray& bytes);  // a trailing odd byte is dropped
QByteArray AnsiToUtf16Bytes(const QByteArray& text, quint32 codePage = 0);
QByteArray AnsiToLatinBytes(const QByteArray& text);
// 0 + the 8-bit text when every character fits below 0x100, else 1 + UTF-16LE.
QByteArray AnsiToBiffString(const QByteArray& text, quint32 codePage = 0);
// When bytes begin with 1, result becomes the UTF-16 text that follows;
// otherwise result is left as it was.
void BiffStringToWide(const QByteArray& bytes, QString& result);
QString WideReplaceAll(const QString& text, const QString& oldText, const QString& newText);

// Case conversions through the code page.
QByteArray AnsiUpperCase(const QByteArray& text, quint32 codePage = 0);
QByteArray AnsiLowerCase(const QByteArray& text, quint32 codePage = 0);
// Lowers the characters below 0x100 as the code page lowers their byte;
// characters above are kept.
QString WideLowerCase(const QString& text, quint32 codePage = 0);

// Keyed properties: entries separator + key + separator + value + separator.
extern const QByteArray kKeySeparator;  // FF 00 FF 63
QByteArray SetKeyedValue(const QByteArray& properties, const QByteArray& key, const QByteArray& value);
QByteArray GetKeyedValue(const QByteArray& properties, const QByteArray& key);

// Cell references.
struct TCellRef {
  quint16 Row = 0;
  quint8 Col = 0;
  quint8 Flags = 0;  // bit 0 column absolute, bit 1 row absolute
};

// A cell rectangle; the file stores it in 7 bytes in this order.
struct TRangeRect {
  quint16 Row1 = 0;
  quint16 Row2 = 0;
  quint8 Col1 = 0;
  quint8 Col2 = 0;
  quint8 Flags = 0;  // first corner's flags in bits 0-1, second corner's in bits 2-3
};

bool ColumnLettersToIndex(const QString& letters, int& index);
QString IndexToColumnLetters(int index);
bool StrToIntChecked(const QString& text, int& value);
bool ParseCellRef(const QString& text, TCellRef& ref);
bool ParseRangeRef(const QString& text, TRangeRect& rect);
inline bool IsWordValue(qint64 n) { return n >= 0 && n <= 65535; }
inline bool IsByteValue(qint64 n) { return n >= 0 && n <= 255; }

// Ordered list of owned cell rectangles.
class TRangeRects {
 public:
  virtual ~TRangeRects() = default;
  int AddRect(quint16 row1, quint16 row2, quint8 col1, quint8 col2);
  int AddRectRecord(const TRangeRect& rect);
  void AddRects(const TRangeRects& other);
  const TRangeRect& GetRect(int i) const;
  int Count() const { return static_cast<int>(rects_.size()); }

 private:
  std::vector<TRangeRect> rects_;
};

// Ordered list of 32-bit cell coordinates (read by the export side).
class TCellCoords {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  quint32 Get(int i) const;
  void Add(quint32 value) { items_.push_back(value); }

 private:
  std::vector<quint32> items_;
};

}  // namespace xls

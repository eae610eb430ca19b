#pragma once
// Cell formats (XF records), fonts, the colour palette and the unit
// conversions of column widths and row heights.
//
// A cell, row or column holds only the index of its cell-format record; a
// cell-format record holds the index of its font. Both tables deduplicate
// records by their bytes, so equal formatting shares one index.
#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

#include "platform/xls/XLSContainers.h"

namespace xls {

// Colour indexes 1 to 58 address the palette; 57 is the automatic foreground
// and 58 the automatic background.
constexpr quint8 kAutoForeground = 57;
constexpr quint8 kAutoBackground = 58;

// Its 23 bytes (Bytes) are its identity in the table.
struct TXFRecord {
  quint16 FontIndex = 0;
  quint16 FormatIndex = 0;  // position in the workbook's number-format list
  quint8 HorizontalAlignment = 0;
  quint8 VerticalAlignment = 2;
  quint8 Rotation = 0;
  quint8 WrapText = 0;
  quint8 FillPattern = 0;
  quint8 PatternColor = kAutoForeground;
  quint8 FillColor = kAutoBackground;
  quint8 Merged = 0;
  quint8 Indent = 0;
  std::array<quint8, 4> BorderColor{kAutoBackground, kAutoBackground, kAutoBackground, kAutoBackground};
  std::array<quint8, 4> BorderStyle{0, 0, 0, 0};  // left, right, top, bottom
  quint8 IsStyle = 0;
  quint8 Locked = 1;

  QByteArray Bytes() const;
  static TXFRecord FromBytes(const QByteArray& bytes);  // defaults unless exactly 23 bytes
};

// Its 209 bytes (Bytes) are its identity in the table.
struct TFontRecord {
  quint8 Bold = 0;
  quint8 Italic = 0;
  quint8 Underline = 0;
  quint8 StrikeOut = 0;
  quint8 UnderlineKind = 0;  // 0 none, 1 single, 2 double, 3 single accounting, 4 double accounting
  quint8 Script = 0;         // 0 normal, 1 superscript, 2 subscript
  quint8 Color = kAutoForeground;
  quint16 Size = 10;  // points
  std::array<char16_t, 100> Name{u'A', u'r', u'i', u'a', u'l'};

  QString GetName() const;
  void SetName(const QString& name);  // cut to 100 characters, zero-padded
  QByteArray Bytes() const;
  static TFontRecord FromBytes(const QByteArray& bytes);  // defaults unless exactly 209 bytes
};

// Append-only list of byte strings with a hash index; a record's index is
// its position.
class TVirtualDataTable {
 public:
  TVirtualDataTable() : strings_(0x3FFF) {}
  int Count() const { return strings_.Count(); }
  const QByteArray& Get(int index) const { return strings_.Get(index); }
  void Clear() { strings_.Clear(); }
  int IndexOf(const QByteArray& bytes) { return strings_.IndexOf(bytes); }
  int FindOrAdd(const QByteArray& bytes);
  int Add(const QByteArray& bytes) { return strings_.Add(bytes); }
  int Store(const QByteArray& oldBytes, const QByteArray& newBytes);

 private:
  THashedStringList strings_;
};

class TVirtualXFTable {
 public:
  TVirtualXFTable();
  TXFRecord& Current() { return current_; }
  TXFRecord& ResetCurrent();
  void Clear();
  int Count() const { return table_.Count(); }
  TXFRecord& Load(int index);  // an index outside the table raises EListError
  TXFRecord Get(int index) const;
  int Commit();
  int Append();
  void EnsureDefault();
  int DefaultIndex() const { return defaultIndex_; }

 private:
  TVirtualDataTable table_;
  TXFRecord current_;
  QByteArray loadedFrom_;
  QByteArray defaultBytes_;
  int defaultIndex_ = 0;
};

class TVirtualFontTable {
 public:
  TVirtualFontTable();
  TFontRecord& Current() { return current_; }
  TFontRecord& ResetCurrent();
  void Clear();  // no font is left
  int Count() const { return table_.Count(); }
  TFontRecord& Load(int index);
  TFontRecord Get(int index) const;
  int Commit();
  int Append();

 private:
  TVirtualDataTable table_;
  TFontRecord current_;
  QByteArray loadedFrom_;
};

bool IsDefaultXF(const TXFRecord& record);

// BIFF8 XF and FONT bodies. Short bodies decode as if padded with zeros.
void DecodeXFRecord(const QByteArray& body, TXFRecord& record);
QByteArray EncodeXFRecord(const TXFRecord& record);  // 20 bytes
void DecodeFontRecord(const QByteArray& body, TFontRecord& record);  // record is reset first
QByteArray EncodeFontRecord(const TFontRecord& record);

// Colours. A Windows colour value is 0x00BBGGRR, or a system colour
// 0x80000000 + the system colour number.
quint8 ColorToFileIndex(quint8 color);
quint8 FileIndexToColor(quint16 fileIndex);
quint32 ResolveSystemColor(quint32 windowsColor);

// The 58 colours of a workbook; a PALETTE record of the file replaces them.
class TPalette {
 public:
  TPalette() { Reset(); }
  void Reset();  // the file format's default palette, 57 and 58 black
  quint32 Color(int index) const;  // index 1 to 58; black outside
  void SetColor(int index, quint32 rgb);
  quint8 NearestColor(quint32 windowsColor) const;

 private:
  std::array<quint32, 59> colors_{};
};

// The horizontal alignment code of the file for a grid column's alignment
// (0 left, 1 right, 2 centre).
quint8 AlignmentToFile(int alignment);

// Screen metrics that column widths and row heights are converted with.
struct TDisplayMetrics {
  int CharWidth = 7;
  int ColumnMargin = 5;
  double SmallWidthFactor = 0.0834;
  double PointsPerPixel = 0.75;
  int DefaultColumnWidth = 64;
  int DefaultRowHeight = 17;

  static TDisplayMetrics ForDpi(int dotsPerInch);
  // The primary screen's, read once: for the dots per inch ScreenDpi
  // answers, 96 while it is unset (no screen).
  static const TDisplayMetrics& Screen();
  // How the program finds its screen's dots per inch (the readers know no
  // screens); set at start, before the first workbook is made.
  static inline std::function<int()> ScreenDpi;

  double PixelsToCharacters(double px) const;
  double CharactersToPixels(double w) const;
  int CharactersToFileWidth(double w) const;
  double FileWidthToCharacters(double units) const;
  double PixelsToPoints(double px) const { return px * PointsPerPixel; }
  double PointsToPixels(double pt) const { return pt / PointsPerPixel; }
};

}  // namespace xls

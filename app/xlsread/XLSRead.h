#pragma once
// The spreadsheet reader component: reads the cells of Excel workbooks in
// the BIFF record format, BIFF8 and BIFF5 workbooks inside a compound file
// and single-sheet BIFF2 to BIFF4 files stored as plain record files.
//
// Two ways of reading:
//  - one cell at a time: Open, then ReadRow (or ReadCell) as often as needed,
//    then Close. The spreadsheet import reads its cells this way.
//  - one pass over every record with an event per cell, row, column, sheet
//    and record: Read.
//
// The whole workbook stream is held in memory while the file is open and
// every read is checked against the record it belongs to: a field past the
// end of a record reads as 0, a text as far as the record goes, and a
// damaged or hostile file ends in the reader's error, never in a read
// outside the data.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "app/xlsread/ExcelMask.h"
#include "app/xlsread/XLSReadError.h"
#include "platform/os/DateTime.h"

namespace xlsread {

enum TXLSErrorLevel { xelException, xelMessage, xelIgnore };

// One formatting run of a rich text: from character Position on, font Font.
struct TFormatRun {
  quint16 Position = 0;
  quint16 Font = 0;
};
using TFormatRuns = std::vector<TFormatRun>;

class TXLSRead;

// Events. Col and Row are zero-based.
using TIntegerEvent = std::function<void(TXLSRead& sender, int value)>;
using TSheetEvent = std::function<void(TXLSRead& sender, const QString& name, int index, bool& readIt)>;
using TBlankCellEvent = std::function<void(TXLSRead& sender, int col, int row, int formatIndex)>;
using TNumberCellEvent =
    std::function<void(TXLSRead& sender, int col, int row, int formatIndex, double value, bool isFormulaValue)>;
using TDateTimeCellEvent =
    std::function<void(TXLSRead& sender, int col, int row, int formatIndex, TDateTime value, bool isFormulaValue)>;
using TStringCellEvent = std::function<void(TXLSRead& sender, int col, int row, int formatIndex,
                                            const QString& value, bool isFormulaValue)>;
using TBoolCellEvent =
    std::function<void(TXLSRead& sender, int col, int row, int formatIndex, bool value, bool isFormulaValue)>;
using TRichCellEvent = std::function<void(TXLSRead& sender, int col, int row, int formatIndex, const QString& value,
                                          const TFormatRuns& formatting)>;
using TFormulaCellEvent = std::function<void(TXLSRead& sender, int col, int row, const QString& formula)>;
using TColEvent = std::function<void(TXLSRead& sender, int col1, int col2, int formatIndex, int width)>;
using TRowEvent = std::function<void(TXLSRead& sender, int row, int col1, int col2, int formatIndex, int height)>;
// Data holds the record's bytes; it is empty for an SST record (read by the
// shared-string reader) and for a record longer than the version allows.
using TRecordEvent = std::function<void(TXLSRead& sender, quint16 id, int length, const QByteArray& data)>;

// A cell found by ReadCell: the value ReadRow gives, the cell's format
// (XF) index and whether that format shows a date or time (numbers only).
struct TXLSCellValue {
  QVariant Value;
  int FormatIndex = -1;
  bool IsDate = false;
};

// A sheet of the workbook as its BOUNDSHEET record lists it.
struct TXLSSheetEntry {
  QString Name;
  qint64 Position = 0;  // stream position of the sheet's BOF record
};

class TXLSRead {
 public:
  TXLSRead();
  ~TXLSRead();
  TXLSRead(const TXLSRead&) = delete;
  TXLSRead& operator=(const TXLSRead&) = delete;

  // Properties.
  QString FileName;
  QString StrTRUE = QStringLiteral("TRUE");
  QString StrFALSE = QStringLiteral("FALSE");
  TXLSErrorLevel ErrorLevel = xelMessage;
  QChar FuncArgSeparator = QLatin1Char(';');

  TIntegerEvent OnProgress;
  TRecordEvent OnRecord;
  TRecordEvent OnUnhandled;
  TBlankCellEvent OnBlankCell;
  TBoolCellEvent OnBoolCell;
  TNumberCellEvent OnNumberCell;
  TDateTimeCellEvent OnDateTimeCell;
  TStringCellEvent OnStringCell;
  TRichCellEvent OnRichCell;
  TFormulaCellEvent OnFormulaCell;
  TColEvent OnCol;
  TRowEvent OnRow;
  TSheetEvent OnSheet;

  // Opens FileName; whatever was open is released first. Raises
  // EXLSReadError ("Filename is missing", "File is not a Excel Workbook",
  // "File is not a Excel file") or the compound-file layer's ECFileError.
  void Open();
  // Releases the open file; safe when nothing is open.
  void Close();
  bool Active() const { return container_ != Container::None; }

  // The cell at zero-based col and row of the sheet with zero-based index
  // sheet: true and value set when found; false and value untouched when not.
  // Numbers (dates as their serial numbers) come as doubles; texts, boolean
  // and error formula results as texts. Blank and boolean cells are not found.
  bool ReadRow(int sheet, int col, QVariant& value, int row);
  // The same look-up, with the cell's format index and date flag.
  bool ReadCell(int sheet, int col, int row, TXLSCellValue& cell);
  // Names of the sheets of the open workbook, in the order ReadRow counts
  // them (one per BOUNDSHEET record; empty for a single-sheet BIFF2-4 file).
  QStringList SheetNames();

  // One pass over the records of FileName with the events above; does
  // nothing while a compound file is open (after Open).
  void Read();
  // Empties the tables of the record pass.
  void Clear();

  // BIFF version of the stream: 1 BIFF2, 2 BIFF3, 3 BIFF4, 4 a BIFF5 or
  // BIFF8 record stream outside a compound file, 5 BIFF5, 6 BIFF8.
  int Version() const { return version_; }

  // Decoders.
  static double DecodeRK(quint32 rk);
  static QString ErrorText(int code);
  QString BoolText(int value) const { return value != 0 ? StrTRUE : StrFALSE; }
  // Whether the cell format (XF) with this index shows a date or time,
  // by the tables of the last record pass.
  bool IsDateFormat(int xfIndex) const;

  // Formula text of parsed-expression tokens: data holds the tokens at
  // offset `at`, `length` bytes long, followed by the formula's additional
  // data (array constants). baseRow and baseCol are the cell a shared
  // formula is applied to.
  QString FormulaToText(const QByteArray& data, int at, int length, int baseRow, int baseCol);
  static QString CellRefText(int col, int row, bool rowAbsolute, bool colAbsolute);

  // Tables of the last record pass.
  const std::vector<TXLSSheetEntry>& Sheets() const { return sheets_; }
  const QStringList& Names() const { return names_; }          // "<Np0>" first
  const QStringList& ExternNames() const { return externNames_; }  // "<Ep0>" first
  const std::vector<std::unique_ptr<TExcelMask>>& Formats() const { return formats_; }

 private:
  enum class Container { None, Compound, Plain };

  // A record of the stream: its header and where its data lies.
  struct Record {
    quint16 id = 0;
    int length = 0;
    qint64 start = 0;  // position of the header
    qint64 data = 0;   // position of the first data byte
    qint64 End() const { return data + length; }
  };

  // A bounded view of bytes: reads outside it give 0.
  struct Bytes {
    const uchar* p = nullptr;
    int n = 0;
    quint8 U8(qint64 at) const { return at >= 0 && at < n ? p[at] : 0; }
    quint16 U16(qint64 at) const { return static_cast<quint16>(U8(at) | (U8(at + 1) << 8)); }
    quint32 U32(qint64 at) const { return static_cast<quint32>(U16(at)) | (static_cast<quint32>(U16(at + 2)) << 16); }
    double F64(qint64 at) const;
  };

  struct SharedStrings {
    QStringList strings;
    QHash<int, TFormatRuns> runs;  // rich strings only
  };

  // What the workbook globals hold, read once per open file for the cell
  // look-ups.
  struct Globals {
    enum Kind { BoundSheet, Sst, Eof };
    struct Entry {
      Kind kind;
      qint64 value;  // BOF position of a sheet; header position of an SST
    };
    std::vector<Entry> entries;
    QStringList sheetNames;
    std::vector<int> xfFormats;
    std::vector<std::unique_ptr<TExcelMask>> formats;
    bool sstRead = false;
    SharedStrings sst;
    // Sheets without an INDEX: where each row's first cell record lies,
    // by the position the sheet's records start at.
    struct RowIndex {
      QHash<int, qint64> firstCell;
      QString damage;  // the error that stopped the sheet's records, if any
    };
    QHash<qint64, RowIndex> rows;
  };

  void OpenCompound();
  void OpenPlain(const QByteArray& bytes);
  void ResetOpenState();

  // Records.
  bool ReadHeader(Record& r);  // false at the end of the stream
  Bytes DataOf(const Record& r) const;
  bool Biff8() const { return globalsVersion_ == 6; }
  int MaxRecordSize() const { return maxRecordSize_; }
  int FormulaBiff() const;  // 2, 3, 4, 5 or 8

  QString DecodeString(const Bytes& b, qint64 at, int count, int* consumed = nullptr) const;
  static QString AnsiText(const Bytes& b, qint64 at, int count);
  static QString WideText(const Bytes& b, qint64 at, int count);
  SharedStrings ReadSST(const Record& sst);

  // Cell look-up.
  Globals& LoadGlobals();
  bool FindCell(int sheet, int col, int row, TXLSCellValue& cell);
  static bool IsCellRecord(quint16 id);  // the records a look-up can match
  bool ScanCells(int col, int row, TXLSCellValue& cell, bool stopAtDbCell, const SharedStrings* sst,
                 const Globals& g);
  bool MatchCell(const Record& r, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
                 const Globals& g);
  // Whether a record of that row starts at position, inside the row block.
  bool IsCellOfRow(qint64 position, qint64 blockStart, qint64 blockEnd, int row) const;
  // Finds the cell in the records of a sheet without an INDEX, starting at
  // position start.
  bool FindInSheet(qint64 start, int col, int row, TXLSCellValue& cell, const SharedStrings* sst, Globals& g);
  bool FindThroughIndex(const Record& index, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
                        const Globals& g);
  // The text result of the formula record just read (a STRING record
  // after it); false when none follows.
  bool FormulaString(quint16 stringRecordId, QString& text, bool& immediate);
  static bool IsDateIn(const std::vector<int>& xfFormats, const std::vector<std::unique_ptr<TExcelMask>>& formats,
                       int xfIndex);

  // Record pass.
  bool HandleRecord(const Record& r, const Bytes& b, SharedStrings& sst);
  void NumberCell(int col, int row, int xf, double value, bool isFormulaValue);
  void FormulaResult(const Bytes& b, int col, int row, int xf, int typeAt, int valueAt, quint16 stringRecordId);
  bool SheetStart();
  void AddFormat(int index, const QString& text);

  QByteArray data_;  // the workbook stream
  qint64 pos_ = 0;
  Container container_ = Container::None;
  int version_ = 0;
  int globalsVersion_ = 0;
  int maxRecordSize_ = 2080;
  std::unique_ptr<Globals> globals_;

  // Tables of the record pass.
  std::vector<int> xfFormats_;
  std::vector<std::unique_ptr<TExcelMask>> formats_;
  QStringList names_;
  std::vector<quint16> nameOptions_;
  QStringList externNames_;
  std::vector<TXLSSheetEntry> sheets_;
  int sheetNumber_ = -1;
};

}  // namespace xlsread

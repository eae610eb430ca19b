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
// The whole workbook stream is held in memory while the file is open, and
// what the look-ups need is found once per open file: the workbook globals,
// the shared strings and where each row's cells lie in a sheet (through its
// INDEX and DBCELL records or by one pass), so that a look-up reads one row.
// Texts keep their Unicode characters.
//
// Every read is checked against the record it belongs to: a field past the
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
#include <unordered_map>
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
// A record of the pass that failed, as the error level has it reported: the
// text for the person and whether it asks to go on (xelMessage: the text
// ends in "Continue?" and the pass goes on only when the handler answers
// true) or only tells (an encrypted stream, xelException: the pass ends
// whatever the answer). The reader's owner shows it; without a handler the
// pass ends at the failing record.
using TErrorEvent = std::function<bool(TXLSRead& sender, const QString& text, bool asksToContinue)>;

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
  TErrorEvent OnError;

  // Opens FileName; whatever was open is released first. Raises
  // EXLSReadError ("Filename is missing", "File is not a Excel Workbook",
  // "File is not a Excel file") or the compound-file layer's ECFileError.
  void Open();
  // Releases the open file; safe when nothing is open.
  void Close();
  bool Active() const { return container_ != Container::None; }

  // The cell at zero-based col and row of the sheet with zero-based index
  // sheet: true and value set when found; false and value untouched when not.
  // Numbers come as doubles, dates as their serial numbers in the 1900 date
  // system whatever system the workbook counts in; texts, boolean and error
  // formula results as texts. Blank and boolean cells are not found (a
  // formula holding only the constant TRUE or FALSE is a boolean cell),
  // nor are the cells of a row without a ROW record in a sheet with an INDEX.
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

  // Where the cell records of one row lie: from the first record that can
  // hold one of its cells to the end of the last such record.
  struct RowSpan {
    qint64 first = -1;
    qint64 end = -1;
    // Rows of a sheet with an INDEX: whether the row has its ROW record and
    // the columns that record gives (the last one exclusive).
    bool hasRowRecord = false;
    int col1 = 0;
    int col2 = 0;
  };

  // The rows of one sheet, found once per open file. A sheet with an INDEX
  // is resolved one row block (DBCELL) at a time, as look-ups reach it; a
  // sheet without one is indexed by one pass over its records.
  struct SheetRows {
    bool indexed = false;
    qint64 firstRow = 0;  // the INDEX's rows
    qint64 lastRow = -1;
    std::vector<qint64> dbCells;  // DBCELL positions the INDEX lists
    size_t resolved = 0;          // how many of them have been read
    std::vector<qint64> seenDbCells;  // positions already read (sorted)
    std::vector<RowSpan> rows;    // by row
    std::vector<bool> known;      // rows whose block has been read
    // The error that stopped the sheet's records (a sheet without an
    // INDEX) or the reading of its next row block (a sheet with one):
    // raised for every row not found before it.
    QString damage;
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
    bool date1904 = false;  // DATE1904: date serials count from 1904-01-01
    bool sstRead = false;
    QString sstFailure;  // the error the shared string table gave, if any
    SharedStrings sst;
    // By the stream position where the sheet's records start.
    std::unordered_map<qint64, std::unique_ptr<SheetRows>> sheets;
  };

  void OpenCompound();
  void OpenPlain(const QByteArray& bytes);
  void ResetOpenState();

  // Records.
  bool ReadHeader(Record& r);  // false at the end of the stream
  Bytes DataOf(const Record& r) const;
  bool Biff8() const { return globalsVersion_ == 6; }
  int FormulaBiff() const;  // 2, 3, 4, 5 or 8

  QString DecodeString(const Bytes& b, qint64 at, int count, int* consumed = nullptr) const;
  // count bytes copied as Windows-1252 characters.
  static QString AnsiText(const Bytes& b, qint64 at, int count);
  // count UTF-16LE characters.
  static QString WideText(const Bytes& b, qint64 at, int count);
  // A text of count bytes of a BIFF2 to BIFF5 record, read by the
  // workbook's code page.
  QString ByteText(const Bytes& b, qint64 at, int count) const;
  SharedStrings ReadSST(const Record& sst);

  // Cell look-up.
  Globals& LoadGlobals();
  bool FindCell(int sheet, int col, int row, TXLSCellValue& cell);
  static bool IsCellRecord(quint16 id);  // the records a look-up can match
  // Reads the cell records of one row, from its span.
  bool ScanRow(const RowSpan& span, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
               const Globals& g);
  bool MatchCell(const Record& r, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
                 const Globals& g);
  // The rows of the sheet whose records start at position start (after its
  // BOF, or the stream's start for a BIFF2-4 file).
  SheetRows& RowsOf(qint64 start, Globals& g);
  // Indexes the cell records from position start to the sheet's EOF.
  void IndexSheet(qint64 start, SheetRows& sheet);
  // Reads the next row block an INDEX lists; false when none is left.
  bool ResolveNextBlock(SheetRows& sheet);
  static RowSpan& SpanOf(SheetRows& sheet, int row);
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
  quint16 codePage_ = 0;  // the CODEPAGE record's value, 0 when none was read
  bool date1904_ = false;  // the record pass: DATE1904 was read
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

#pragma once
// The workbook reader: opens an Excel 97-2003 file (BIFF8 in a compound
// file), reads its "Workbook" stream record by record and fills the
// workbook model of a TXLSFile: sheets, cells with their formats and values,
// formula texts, names and links, layout and print settings, comments,
// validations, hyperlinks and pictures.
//
// Every loop is bounded by the bytes of the file. A damaged extra (a
// hyperlink, a comment, a drawing, a validation, a defined name or a link)
// is skipped with a debug log and the reading goes on, so that the sheet
// list and the cell values stay readable.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSVariant.h"

namespace xls {

class TXLSFile;
class TWorkbook;
class TCFile;
class TBIFFStream;
class TPtgParser;
class TMSOData;
class TCell;

struct TXLSReadOptions {
  bool ReadBlankCells = true;  // blank cells with a format of their own become cells
  bool ReadRowInfo = true;     // ROW records
  bool ReadColumnInfo = true;  // COLINFO records
  bool ReadFormulas = true;    // formulas are kept as text
  bool StrictFormulas = false; // a formula that cannot be turned into text raises "Formula not recognized."
  bool ReadDrawings = true;    // pictures and comments
};

class TXLSReader {
 public:
  explicit TXLSReader(TXLSFile& file);
  ~TXLSReader();
  TXLSReader(const TXLSReader&) = delete;
  TXLSReader& operator=(const TXLSReader&) = delete;

  // The fraction of the workbook stream read so far, 0 to 1.
  std::function<void(double)> OnProgress;

  // Reads the file into the file object's workbook, which is cleared first.
  // Raises on failure, leaving the workbook with what was read.
  void Read(const QString& fileName, const QString& password, const TXLSReadOptions& options);
  // The same over compound-file bytes already in memory.
  void ReadBytes(const QByteArray& bytes, const QString& password, const TXLSReadOptions& options);

  // Reads the sheet list and the cells of rows 0 to lastRow of the sheet at
  // sheetIndex, with their formats, and stops: the other sheets, the
  // layout, formulas, names and drawings are not read, and the sheet's
  // records end at its first cell below lastRow (cells come in row order).
  void ReadHead(const QString& fileName, int sheetIndex, int lastRow);

  // How many damaged extras the last read skipped.
  int SkippedRecords() const { return skipped_; }

 private:
  void ReadDocument(TCFile& document);
  void ReadStream(TCFile& document);
  void Finish();
  bool NextRecord();
  bool ConsumeAndReadContinue();
  void Dispatch();
  // Dispatch while reading the head of one sheet (ReadHead).
  void DispatchHead();
  void ReadExtra(const std::function<void()>& handler, const char* what);

  // Workbook globals.
  void ReadBoundSheet();
  void ReadSst();
  void ReadFont();
  void ReadFormat();
  void ReadXF();
  void ReadPalette();
  void ReadFilePass();
  // count characters from r, going on in the records next() moves r to
  // (false when there is none: lost is then set).
  TXLSVariant ReadContinuedString(TBodyReader& r, int count, bool wide, bool& lost,
                                  const std::function<bool()>& next);
  // Decodes shared strings up to the one at index last, or to the end of
  // the table's records.
  void ParseSst(qint64 last, const std::function<bool()>& next);

  // Cells.
  void ReadLabelSst();
  void ReadLabel();
  void ReadRk();
  void ReadMulRk();
  void ReadNumber();
  void ReadBlank();
  void ReadMulBlank();
  void ReadBoolErr();
  void ReadFormula();
  void ReadString();
  void ReadSharedFormula();
  void ApplyXF(TCell& cell, int xf);
  void FormulaPass();

  // Extras.
  void ReadValidationRecord();
  void ReadHyperlinkRecord();
  void ReadDrawingGroupRecords();
  void ReadObjectRecord();
  void ReadTextObjectRecords();

  TPtgParser& Parser();
  quint32 CodePage() const;
  TCell* CellAt(int row, int col);

  TXLSFile& file_;
  TWorkbook& workbook_;
  TXLSReadOptions options_;
  QString password_;
  TBIFFStream* stream_ = nullptr;
  bool consumed_ = true;
  int represented_ = 0;
  bool atEnd_ = false;
  int depth_ = 0;
  bool globalsDone_ = false;
  int sheetIndex_ = 0;
  std::vector<TXLSVariant> sharedStrings_;
  // The table being decoded: where it stands, the strings it declares and,
  // while reading one sheet's head, its CONTINUE records kept for later.
  TBodyReader sstReader_{QByteArray()};
  quint32 sstUnique_ = 0;
  std::vector<QByteArray> sstBodies_;
  size_t sstBody_ = 0;
  TAnsiStringList keptFormulas_;
  std::unique_ptr<TPtgParser> parser_;
  std::unique_ptr<TMSOData> drawing_;
  bool fontsCleared_ = false;
  bool xfsCleared_ = false;
  int pendingRow_ = -1, pendingCol_ = -1, pendingXF_ = -1;
  bool date1904_ = false;  // DATE1904: the workbook's date serials count from 1904-01-01
  int cachedXF_ = -1;
  QString cachedKind_;
  qint64 areaCellBudget_ = 0;
  int headSheet_ = -1;  // ReadHead: the sheet read, -1 when the whole file is read
  int headLastRow_ = 0;
  int skipped_ = 0;
};

}  // namespace xls

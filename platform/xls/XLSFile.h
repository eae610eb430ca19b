#pragma once
// The spreadsheet file object: owns one workbook model and opens an Excel
// 97-2003 file into it through the workbook reader. The import's main form
// creates one for each look at a workbook (the sheet list, the typing of a
// sheet's columns) and frees it right after.
//
// The code page of 8-bit texts and the separator of function arguments in
// formula texts belong to the object's workbook: reading one workbook never
// changes how another one is read.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/xls/XLSReader.h"

namespace xls {

class TWorkbook;
class TSheet;

class TXLSFile {
 public:
  TXLSFile();  // one empty sheet "Sheet1"
  ~TXLSFile();
  TXLSFile(const TXLSFile&) = delete;
  TXLSFile& operator=(const TXLSFile&) = delete;

  TWorkbook& Workbook() { return *workbook_; }

  // Called with the fraction of the workbook stream read so far.
  std::function<void(double)> OnProgress;
  TXLSReadOptions ReadOptions;

  bool Opened() const { return opened_; }
  quint32 CodePage() const;  // 0: the system's ANSI code page
  void SetCodePage(quint32 codePage);
  QChar ListSeparator() const;  // ";" with the Brazilian regional settings
  void SetListSeparator(QChar separator);

  // Reads the file (the workbook is emptied first). Errors of the reader,
  // the compound file and the model pass to the caller, the workbook then
  // holding what was read; Opened stays false.
  void Open(const QString& fileName) { OpenWithPassword(fileName, QString()); }
  void OpenWithPassword(const QString& fileName, const QString& password);
  // The same over the bytes of a file already in memory.
  void OpenBytes(const QByteArray& bytes, const QString& password = QString());
  // No sheets remain; Opened becomes false.
  void Clear();

  // Damaged extras the last open skipped (hyperlinks, comments, drawings,
  // validations, names and links).
  int SkippedRecords() const { return skipped_; }

 private:
  void Run(const std::function<void(TXLSReader&)>& read);

  std::unique_ptr<TWorkbook> workbook_;
  bool opened_ = false;
  int skipped_ = 0;
};

// What the main form reads of a workbook.

// The names of the workbook's sheets in workbook order, hidden sheets and
// chart sheets included. Drawings are not read.
QStringList ReadSheetNames(const QString& fileName);

enum class TSheetColumnType { Integer, Float, DateTime, Text };

struct TSheetColumn {
  int Col = 0;       // 0-based column of the sheet
  QString Name;      // the trimmed header text of the first row
  TSheetColumnType Type = TSheetColumnType::Text;
};

// The columns of a sheet, typed from its second row: a number is Integer
// when it is whole and its format shows no decimals or percent, else Float;
// a date is DateTime; text, booleans and the rest are Text. Every column
// with a cell in the second row gives one entry, in column order, named by
// the first row. A blank header raises Exception "A coluna X da primeira
// linha da planilha está sem nome." and a repeated one (letter case
// ignored) "O nome de coluna "N" se repete na primeira linha da planilha.".
std::vector<TSheetColumn> SheetColumns(TSheet& sheet);

// Reads the sheet list and the first two rows of the sheet at sheetIndex
// (the rest of the workbook is not read) and types that sheet's columns. A
// missing file raises Exception "Arquivo não existe."; a sheet index outside
// the workbook raises the sheet list's range error.
std::vector<TSheetColumn> ReadSheetColumns(const QString& fileName, int sheetIndex);

}  // namespace xls

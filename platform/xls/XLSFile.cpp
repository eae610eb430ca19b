/*
 * Opens workbooks through a short-lived TXLSReader and derives a column list with names and types
 * from the first two rows of a sheet. Both open calls go through Run, which keeps the opened flag
 * and the skip count in step with the outcome. The free functions work on a temporary TXLSFile and
 * return copies of what they need. ReadSheetColumns drives the reader itself instead of calling
 * Run, since it wants just the head of one sheet.
 */
#include "platform/xls/XLSFile.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

#include "platform/xls/XLSModel.h"
#include "platform/xls/XLSValues.h"
#include "platform/os/Regional.h"

namespace xls {

TXLSFile::TXLSFile() : workbook_(std::make_unique<TWorkbook>(1)) {}

// Defined here, where TWorkbook is a complete type, because unique_ptr needs that to delete it.
TXLSFile::~TXLSFile() = default;

quint32 TXLSFile::CodePage() const { return workbook_->Settings().CodePage; }

void TXLSFile::SetCodePage(quint32 codePage) { workbook_->Settings().CodePage = codePage; }

QChar TXLSFile::ListSeparator() const { return workbook_->Settings().ListSeparator; }

void TXLSFile::SetListSeparator(QChar separator) { workbook_->Settings().ListSeparator = separator; }

// The skip count of the last open is left as it was.
void TXLSFile::Clear() {
  workbook_->Clear();
  opened_ = false;
}

void TXLSFile::Run(const std::function<void(TXLSReader&)>& read) {
  opened_ = false;
  skipped_ = 0;
  TXLSReader reader(*this);
  reader.OnProgress = OnProgress;
  try {
    read(reader);
  } catch (...) {
    // The reader dies with this call, so its count is copied out on failure too; opened_ stays
    // false because the rethrow passes over the line that sets it.
    skipped_ = reader.SkippedRecords();
    throw;
  }
  skipped_ = reader.SkippedRecords();
  opened_ = true;
}

void TXLSFile::OpenWithPassword(const QString& fileName, const QString& password) {
  Run([&](TXLSReader& reader) { reader.Read(fileName, password, ReadOptions); });
}

void TXLSFile::OpenBytes(const QByteArray& bytes, const QString& password) {
  Run([&](TXLSReader& reader) { reader.ReadBytes(bytes, password, ReadOptions); });
}

// ---------------------------------------------------------------------------

QStringList ReadSheetNames(const QString& fileName) {
  TXLSFile file;
  file.ReadOptions.ReadDrawings = false;
  file.Open(fileName);
  QStringList names;
  const TSheets& sheets = file.Workbook().Sheets();
  for (int i = 0; i < sheets.Count(); ++i) names.append(sheets.GetItem(i)->Name());
  return names;
}

namespace {

// Whether a number format shows decimal places or a percentage in its
// first section (quoted text, escaped characters and brackets aside).
bool ShowsFraction(const QString& format) {
  bool quoted = false;
  QChar previous;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (quoted) {
      quoted = c != QLatin1Char('"');
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;  // the next character is shown as it stands
    } else if (c == QLatin1Char('[')) {
      const qsizetype close = format.indexOf(QLatin1Char(']'), i);
      // A bracket that is not closed ends the search with no fraction found.
      if (close < 0) break;
      i = close;
    } else if (c == QLatin1Char(';')) {
      break;
    } else if (c == QLatin1Char('%')) {
      return true;
    } else if (previous == QLatin1Char('.') &&
               (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?'))) {
      return true;
    }
    previous = c;
  }
  return false;
}

TSheetColumnType TypeOf(const TCell& cell, TWorkbook& workbook) {
  const TXLSVariant& v = cell.Value();
  if (v.Kind() == varDate) return TSheetColumnType::DateTime;
  if (!IsNumberKind(v.Kind())) return TSheetColumnType::Text;
  const double d = v.AsDouble();
  // The value decides first: 5.5 is Float under whatever format. A whole 5 is Float with "0.00"
  // and Integer with "0", or when its format position lies past the table.
  if (!std::isfinite(d) || d != std::trunc(d)) return TSheetColumnType::Float;
  const TFormatStrings& formats = workbook.FormatStrings();
  const int position = cell.FormatIndex();
  if (position < formats.Count() && ShowsFraction(formats.GetItem(position).Text)) return TSheetColumnType::Float;
  return TSheetColumnType::Integer;
}

}  // namespace

std::vector<TSheetColumn> SheetColumns(TSheet& sheet) {
  TWorkbook& workbook = *sheet.Workbook();
  TCells& cells = sheet.Cells();
  std::vector<TSheetColumn> columns;
  QSet<QString> seen;
  for (int col = 0; col < 256; ++col) {
    // The second row decides which columns exist: a header above a missing cell gives no column
    // and is not checked for repeats.
    const TCell* value = cells.FindCell(1, col);
    if (!value) continue;
    const TCell* header = cells.FindCell(0, col);
    const QString name =
        header ? ValueText(header->Value(), workbook.Settings().CodePage).trimmed() : QString();
    if (name.isEmpty()) {
      if (value->Value().IsEmpty()) continue;  // a formatted blank beside the table
      throw Exception(QStringLiteral("A coluna %1 da primeira linha da planilha está sem nome.")
                          .arg(IndexToColumnLetters(col)));
    }
    // Names are compared in upper case, so "Nome" and "NOME" count as a repeat, while the entry
    // keeps the spelling of the sheet.
    const QString key = name.toUpper();
    if (seen.contains(key))
      throw Exception(QStringLiteral("O nome de coluna \"%1\" se repete na primeira linha da planilha.").arg(name));
    seen.insert(key);
    columns.push_back({col, name, TypeOf(*value, workbook)});
  }
  return columns;
}

std::vector<TSheetColumn> ReadSheetColumns(const QString& fileName, int sheetIndex) {
  if (!QFileInfo::exists(fileName)) throw Exception(QStringLiteral("Arquivo não existe."));
  // Only the globals and the first two rows of the sheet are read, never
  // the whole workbook.
  TXLSFile file;
  TXLSReader reader(file);
  reader.ReadHead(fileName, sheetIndex, 1);
  // The entries hold their own data, so they outlive the temporary file.
  return SheetColumns(*file.Workbook().Sheets().GetItem(sheetIndex));
}

}  // namespace xls

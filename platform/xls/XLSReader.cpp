/*
 * Reads the Workbook stream of a compound file one record at a time and fills the workbook model
 * with it. ReadStream pulls records through NextRecord and hands each to Dispatch; the globals
 * (fonts, formats, cell formats, shared strings, sheet names) come first, then the sheets in
 * stream order, with sheetIndex_ naming the current one. Handlers that read ahead use consumed_ to
 * tell NextRecord whether the current record must be presented again. Formulas are only kept as
 * tokens during the loop and become text in Finish, when the whole stream is known. ReadHead runs
 * the same loop, switches to DispatchHead after the globals and does without Finish.
 */
#include "platform/xls/XLSReader.h"

#include <QLoggingCategory>

#include <cstring>
#include <limits>

#include "platform/xls/BIFFStream.h"
#include "platform/xls/CFile.h"
#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSCrypt.h"
#include "platform/xls/XLSDrawing.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSFormulas.h"
#include "platform/xls/XLSLayout.h"
#include "platform/xls/XLSModel.h"
#include "platform/xls/XLSValues.h"
#include "platform/Erros.h"
#include "platform/xls/XLSRecordIds.h"

// Skipped records go to the log of ignored errors (datavarro.erros, debug
// level); areas left out are told at info level: QT_LOGGING_RULES="dv.xls.*.info=true".
Q_LOGGING_CATEGORY(lcXlsReader, "dv.xls.reader", QtWarningMsg)

namespace xls {

namespace {

using namespace rec;

// Cells that hyperlinks and merged areas may mark in one workbook (four
// whole columns): enough for real sheets, and a bound for a damaged record
// that names a huge area.
constexpr qint64 kAreaCellBudget = qint64(1) << 18;

// Turns 8-bit characters into UTF-16LE by giving each a zero high byte, with no code page
// involved: the bytes 41 42 become 41 00 42 00.
QByteArray Widen(const QByteArray& narrow) {
  QByteArray out(narrow.size() * 2, '\0');
  for (qsizetype i = 0; i < narrow.size(); ++i) out[2 * i] = narrow[i];
  return out;
}

}  // namespace

TXLSReader::TXLSReader(TXLSFile& file)
    : file_(file), workbook_(file.Workbook()), drawing_(std::make_unique<TMSOData>()) {}

// Defined here, where TMSOData and TPtgParser are complete types, as their deletion through the
// smart pointers requires.
TXLSReader::~TXLSReader() = default;

quint32 TXLSReader::CodePage() const { return workbook_.Settings().CodePage; }

// Built at first use and then shared: ReadSharedFormula stores shared formulas in this same
// parser, and FormulaPass later depends on finding them there. A second instance would not know
// them.
TPtgParser& TXLSReader::Parser() {
  if (!parser_)
    parser_ = std::make_unique<TPtgParser>(&workbook_.LinkTable(), CodePage(), workbook_.Settings().ListSeparator);
  return *parser_;
}

TCell* TXLSReader::CellAt(int row, int col) {
  return workbook_.Sheets().GetItem(sheetIndex_)->Cells().GetCell(row, col);
}

// The file object is cleared before the document is opened, so a failure to open leaves it empty
// rather than with its former content. The document is a local that must live until ReadDocument
// returns, because the stream being read belongs to it.
void TXLSReader::Read(const QString& fileName, const QString& password, const TXLSReadOptions& options) {
  options_ = options;
  password_ = password;
  file_.Clear();
  TCFile document(fileName, TCFile::OpenForReading);
  ReadDocument(document);
}

void TXLSReader::ReadBytes(const QByteArray& bytes, const QString& password, const TXLSReadOptions& options) {
  options_ = options;
  password_ = password;
  file_.Clear();
  std::unique_ptr<TCFile> document = TCFile::CreateFromBytes(bytes);
  ReadDocument(*document);
}

// Reads the cells of one sheet from its top down to lastRow, inclusive, in the row numbering of
// the records. A negative sheetIndex means the first sheet. Setting headSheet_ to zero or more is
// what turns on the short path in ReadStream, ReadSst and ReadLabelSst. Finish is not run, so
// defined names, formula texts and drawings are not applied; only the default cell format is still
// ensured.
void TXLSReader::ReadHead(const QString& fileName, int sheetIndex, int lastRow) {
  options_ = TXLSReadOptions();
  options_.ReadRowInfo = false;
  options_.ReadColumnInfo = false;
  options_.ReadFormulas = false;
  options_.ReadDrawings = false;
  password_.clear();
  headSheet_ = std::max(sheetIndex, 0);
  headLastRow_ = lastRow;
  file_.Clear();
  TCFile document(fileName, TCFile::OpenForReading);
  skipped_ = 0;
  ReadStream(document);
  workbook_.CellFormats().EnsureDefault();
}

void TXLSReader::DispatchHead() {
  TBIFFRecord& record = stream_->Record();
  const quint16 type = record.Type;
  consumed_ = true;
  switch (type) {
    case kBof:
      ++depth_;
      return;
    // Only the end that brings depth_ back to 0 closes a sheet; the end of an embedded chart
    // merely returns to depth 1. Once the wanted sheet is closed, atEnd_ stops the main loop and
    // the sheets after it are not read.
    case kEof:
      if (--depth_ == 0) ++sheetIndex_;
      if (sheetIndex_ > headSheet_) atEnd_ = true;
      return;
    default:
      break;
  }
  // Other sheets, and charts inside the sheet, are passed over.
  if (sheetIndex_ != headSheet_ || depth_ != 1) return;
  // The first switch decides whether the record counts, the second one decodes it. The cell
  // records listed here all begin with their row, so the first word can be compared before
  // decoding. This relies on cells coming in row order: with a last row of 9, the first cell
  // record of row 10 ends the reading.
  switch (type) {
    case kLabelSst: case kLabel: case kRk: case kMulRk: case kNumber: case kBlank: case kMulBlank:
    case kBoolErr: case kFormula:
      if (TBodyReader(record.Body.Data()).Word() > headLastRow_) {
        atEnd_ = true;
        return;
      }
      break;
    // A STRING record carries no row of its own. It completes the text formula read before it,
    // which has already passed the row test.
    case kString:
      break;
    default:
      return;
  }
  switch (type) {
    case kLabelSst: ReadLabelSst(); return;
    case kLabel: ReadLabel(); return;
    case kRk: ReadRk(); return;
    case kMulRk: ReadMulRk(); return;
    case kNumber: ReadNumber(); return;
    case kBlank: ReadBlank(); return;
    case kMulBlank: ReadMulBlank(); return;
    case kBoolErr: ReadBoolErr(); return;
    case kFormula: ReadFormula(); return;
    case kString: ReadString(); return;
    default: return;
  }
}

void TXLSReader::ReadDocument(TCFile& document) {
  skipped_ = 0;
  ReadStream(document);
  Finish();
}

// Runs the record loop over the stream named Workbook and raises EXLSError when there is none.
// workbook_.State is 1 while records are read and becomes 2 only when the loop ends normally, so
// an exception leaves it at 1.
void TXLSReader::ReadStream(TCFile& document) {
  TCFileStream* source = document.Root()->FindStream(QStringLiteral("Workbook"));
  if (!source) throw EXLSError(2, QStringLiteral("Workbook"));
  workbook_.State = 1;
  TBIFFStream stream(source);
  stream_ = &stream;
  // stream_ points at a local object. This guard clears the pointer on the way out, also when a
  // handler throws, so it never outlives the stream.
  struct Forget {
    TBIFFStream*& stream;
    ~Forget() { stream = nullptr; }
  } forget{stream_};
  stream.Rewind();
  consumed_ = true;
  represented_ = 0;
  atEnd_ = false;
  date1904_ = false;
  areaCellBudget_ = kAreaCellBudget;
  // The globals go through Dispatch even when only a head is read, since the cells need their
  // formats and shared strings.
  while (NextRecord()) {
    if (headSheet_ >= 0 && globalsDone_) DispatchHead();
    else Dispatch();
  }
  workbook_.State = 2;
}

// The steps that need the whole stream. FormulaPass runs before ResetOwnDocument because the
// parser works on the same link table. Shapes are cleaned before they are applied, and ApplyTo
// receives the counter of skipped items so that it can add its own.
void TXLSReader::Finish() {
  try {
    ApplyDefinedNames(workbook_);
  } catch (const EXLSError& e) {
    RegistraIgnorado("TXLSReader::Finish", "damaged defined names are skipped and counted", e.Message());
    ++skipped_;
  } catch (const EListError& e) {
    RegistraIgnorado("TXLSReader::Finish", "damaged defined names are skipped and counted", e.Message());
    ++skipped_;
  }
  FormulaPass();
  workbook_.CellFormats().EnsureDefault();
  workbook_.LinkTable().ResetOwnDocument();
  if (options_.ReadDrawings) {
    drawing_->CleanShapes();
    drawing_->ApplyTo(workbook_, &skipped_);
  }
}

bool TXLSReader::NextRecord() {
  if (atEnd_) return false;
  // A record left unconsumed by a handler that read ahead is returned once more without touching
  // the stream. A second return of the same record would mean that nobody consumes it, and the
  // loop would never advance, so that raises an exception.
  if (!consumed_) {
    if (++represented_ <= 1) return true;
    throw Exception(QStringLiteral("Error: BIFF record can not be processed"));
  }
  const bool ok = stream_->ReadRecord();
  consumed_ = false;
  represented_ = 0;
  if (OnProgress) {
    const qint32 size = stream_->StreamSize();
    OnProgress(size == 0 ? 1.0 : static_cast<double>(stream_->StreamPosition()) / size);
  }
  if (!ok) atEnd_ = true;
  return ok;
}

// Gives up the current record and moves to the next, returning true only for a CONTINUE record,
// which is then marked as consumed. On false the old record's body is no longer current: stream_
// already holds the next record, unless the stream has ended.
bool TXLSReader::ConsumeAndReadContinue() {
  consumed_ = true;
  if (!NextRecord()) return false;
  if (stream_->Record().Type != kContinue) return false;  // left for the main loop
  consumed_ = true;
  return true;
}

// Runs a handler whose failure must not cost the user the cells: EXLSError and EListError are
// logged and counted in skipped_, and reading goes on. Changes the handler made before it threw
// are not undone. Records dispatched without this wrapper, such as cells and fonts, let their
// errors end the reading.
void TXLSReader::ReadExtra(const std::function<void()>& handler, const char* what) {
  try {
    handler();
  } catch (const EXLSError& e) {
    // Code 13 is what FormulaPass raises for a formula it cannot turn into text; under strict
    // formulas it must reach the caller.
    if (e.Code() == 13 && options_.StrictFormulas) throw;
    RegistraIgnorado(what, "a damaged record of the workbook's extras is skipped and counted", e.Message());
    ++skipped_;
  } catch (const EListError& e) {
    RegistraIgnorado(what, "a damaged record of the workbook's extras is skipped and counted", e.Message());
    ++skipped_;
  }
}

void TXLSReader::Dispatch() {
  TBIFFRecord& record = stream_->Record();
  const quint16 type = record.Type;
  const QByteArray body = record.Body.Data();
  // Handlers that read ahead leave the record they stopped at for this loop.
  consumed_ = true;
  // Null when sheetIndex_ lies past the sheets declared so far. It can already name a sheet inside
  // the globals, once ReadBoundSheet has added one, so a non-null pointer does not prove that a
  // sheet is being read.
  TSheet* sheet = sheetIndex_ < workbook_.Sheets().Count() ? workbook_.Sheets().GetItem(sheetIndex_) : nullptr;
  switch (type) {
    case kBof:
      ++depth_;
      return;
    case kEof:
      // The first return to depth 0 ends the globals and leaves sheetIndex_ alone; later ones each
      // advance it by one. A sheet with an embedded chart goes through depths 1, 2, 1, 0 and so
      // counts once.
      if (--depth_ == 0) {
        if (!globalsDone_)
          globalsDone_ = true;
        else
          ++sheetIndex_;
      }
      // Reading one sheet's head: a sheet the workbook lacks has none.
      if (headSheet_ >= 0 && globalsDone_ && headSheet_ >= workbook_.Sheets().Count()) atEnd_ = true;
      return;
    case kBoundSheet: ReadBoundSheet(); return;
    case kSst: ReadSst(); return;
    case kFont: ReadFont(); return;
    case kFormat: ReadFormat(); return;
    case kXF: ReadXF(); return;
    case kPalette: ReadPalette(); return;
    case kFilePass: ReadFilePass(); return;
    case kDate1904: {
      // 0 (1900) or 1 (1904); any other value is a damaged record, whose
      // dates would be read days off.
      const quint16 sistema = TBodyReader(body).Word();
      if (sistema > 1) throw Exception(QStringLiteral("File is damaged"));
      // Must be known before the first date cell, as ApplyXF converts serials at the moment a cell
      // is read.
      date1904_ = sistema != 0;
      return;
    }
    case kLabelSst: ReadLabelSst(); return;
    case kLabel: ReadLabel(); return;
    case kRk: ReadRk(); return;
    case kMulRk: ReadMulRk(); return;
    case kNumber: ReadNumber(); return;
    case kBlank: ReadBlank(); return;
    case kMulBlank: ReadMulBlank(); return;
    case kBoolErr: ReadBoolErr(); return;
    case kFormula: ReadFormula(); return;
    case kString: ReadString(); return;
    case kShrFmla: ReadSharedFormula(); return;
    case kSupBook:
      ReadExtra([&] { workbook_.LinkTable().ReadSupBook(body, CodePage()); }, "SUPBOOK");
      return;
    case kExternSheet:
      ReadExtra([&] { workbook_.LinkTable().ReadExternSheet(body); }, "EXTERNSHEET");
      return;
    case kExternName:
      ReadExtra([&] { workbook_.LinkTable().ReadExternName(body, CodePage()); }, "EXTERNNAME");
      return;
    case kName:
      ReadExtra([&] { workbook_.LinkTable().ReadName(body, CodePage()); }, "NAME");
      return;
    case kPassword: {
      const quint16 hash = TBodyReader(body).Word();
      // globalsDone_ is tested before the sheet because the sheet pointer may be set during the
      // globals; the other order would give the workbook's hash to a sheet.
      if (!globalsDone_)
        workbook_.PasswordHash = hash;
      else if (sheet)
        sheet->PasswordHash = hash;
      return;
    }
    case kDV:
      if (sheet) ReadExtra([&] { ReadValidationRecord(); }, "DV");
      return;
    case kHLink:
      if (sheet) ReadExtra([&] { ReadHyperlinkRecord(); }, "HLINK");
      return;
    default:
      break;
  }
  if (IsLayoutRecord(type)) {
    // The page settings of a chart embedded in a sheet belong to the chart,
    // not to the sheet around it.
    if (!sheet || depth_ > 1) return;
    if (type == kRow && !options_.ReadRowInfo) return;
    if (type == kColInfo && !options_.ReadColumnInfo) return;
    ReadExtra(
        [&] {
          // False means that the merged area asks for more cells than areaCellBudget_ still
          // allows. The budget is shared with hyperlinks and covers the whole workbook, not one
          // sheet.
          if (!ReadLayoutRecord(type, body, *sheet, areaCellBudget_)) {
            qCInfo(lcXlsReader) << "merged area left out: too many cells";
            ++skipped_;
          }
        },
        "layout");
    return;
  }
  if (!options_.ReadDrawings) return;
  switch (type) {
    case kMsoDrawingGroup: ReadExtra([&] { ReadDrawingGroupRecords(); }, "MSODRAWINGGROUP"); return;
    case kMsoDrawing: ReadExtra([&] { drawing_->ReadDrawing(body, sheetIndex_); }, "MSODRAWING"); return;
    case kObj: ReadExtra([&] { ReadObjectRecord(); }, "OBJ"); return;
    case kTxo: ReadExtra([&] { ReadTextObjectRecords(); }, "TXO"); return;
    case kNote: ReadExtra([&] { drawing_->ReadNote(body, sheetIndex_, CodePage()); }, "NOTE"); return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Workbook globals

void TXLSReader::ReadBoundSheet() {
  TBodyReader r(stream_->Record().Body.Data());
  // Passes over the position of the sheet in the stream. Sheets are matched by order instead: the
  // n-th BOUNDSHEET record describes the n-th sheet that follows the globals.
  r.Skip(4);
  const quint8 visibility = r.Byte();
  r.Byte();  // the sheet type: every sheet becomes a sheet of the workbook
  const quint8 count = r.Byte();
  const bool wide = r.Byte() & 1;
  const QString name = r.Chars(count, wide, CodePage());
  const int index = workbook_.Sheets().Add(name);
  // The link table gets its sheet names in the same order as the sheet list, so positions agree in
  // both.
  workbook_.LinkTable().AddSheetName(name);
  if (visibility & 1) workbook_.Sheets().GetItem(index)->Visible = false;
}

// Reads count characters from r, going on through next when a record runs out. next must put the
// following record's body into the very reader passed as r and return false when there is none. In
// that case lost becomes true and the text read so far is returned, so the caller must test lost.
// The result is 8-bit text if no UTF-16LE part was met, otherwise wide text.
TXLSVariant TXLSReader::ReadContinuedString(TBodyReader& r, int count, bool wide, bool& lost,
                                            const std::function<bool()>& next) {
  // Most strings lie whole in their record: their characters are taken at
  // once.
  const qint64 size = wide ? 2LL * count : count;
  if (r.Has(size)) {
    const char* p = r.Peek();
    r.Skip(size);
    if (!wide) return TXLSVariant::AnsiText(QByteArray(p, count));
    QString text(count, Qt::Uninitialized);
    // Each unit is put together from its low and high byte, so the result does not depend on the
    // byte order of the machine.
    for (int i = 0; i < count; ++i)
      text[i] = QChar(static_cast<char16_t>(static_cast<uchar>(p[2 * i]) | static_cast<uchar>(p[2 * i + 1]) << 8));
    return TXLSVariant::WideText(text);
  }
  // The characters cross into CONTINUE records, each of which starts with a
  // flags byte of its own. The text starts 8-bit and is widened as soon as a
  // UTF-16LE part arrives. Every step reads at least one character or moves
  // to the next record.
  QByteArray out;
  // Goes from false to true once and never back. With 5 characters, 3 of them 8-bit and then 2 in
  // UTF-16LE, out holds 3 bytes, is widened to 6 and ends with 10. An 8-bit part arriving after
  // that is widened on its own before it is appended.
  bool widened = false;
  int got = 0;
  while (got < count) {
    if (r.Remaining() == 0 || (wide && r.Remaining() < 2)) {
      // An odd byte left in a UTF-16LE part holds no character: passed over.
      if (!next()) {
        lost = true;
        break;
      }
      // An empty CONTINUE record has no flags byte; wide keeps its value and the loop asks for the
      // next record.
      if (r.Remaining() > 0) wide = r.Byte() & 1;
      continue;
    }
    if (wide) {
      const int n = static_cast<int>(std::min<qint64>(r.Remaining() / 2, count - got));
      if (!widened) {
        out = Widen(out);
        widened = true;
      }
      out += r.Bytes(2 * n);
      got += n;
    } else {
      const int n = static_cast<int>(std::min<qint64>(r.Remaining(), count - got));
      const QByteArray part = r.Bytes(n);
      out += widened ? Widen(part) : part;
      got += n;
    }
  }
  return widened ? TXLSVariant::WideText(BytesToWide(out)) : TXLSVariant::AnsiText(out);
}

void TXLSReader::ReadSst() {
  sstReader_ = TBodyReader(stream_->Record().Body.Data());
  // The first count is the number of uses by cells, which is not needed; the second is the number
  // of distinct strings, which ParseSst checks against.
  sstReader_.Skip(4);
  sstUnique_ = sstReader_.Long();
  if (headSheet_ >= 0) {
    // Reading one sheet's head: the table is kept as it stands and its
    // strings are decoded only as far as the cells read need them.
    sstBodies_.clear();
    while (ConsumeAndReadContinue()) sstBodies_.push_back(stream_->Record().Body.Data());
    sstBody_ = 0;
    return;
  }
  // A string takes at least 3 bytes of the stream.
  sharedStrings_.reserve(std::min<qint64>(sstUnique_, stream_->StreamSize() / 3));
  // Without an upper index the parsing stops where the CONTINUE records do. The record after them
  // is left unconsumed for the main loop.
  ParseSst(std::numeric_limits<qint64>::max(), [&]() {
    if (!ConsumeAndReadContinue()) return false;
    sstReader_ = TBodyReader(stream_->Record().Body.Data());
    return true;
  });
}

// Decodes strings until the one with index last is present or the table ends. The position lives
// in sstReader_, so a later call resumes where this one stopped: after a call for index 10 there
// are 11 strings, and a call for 12 decodes two more. For this to work, each turn must leave the
// reader at the next string's header, past the formatting and phonetic data.
void TXLSReader::ParseSst(qint64 last, const std::function<bool()>& next) {
  TBodyReader& r = sstReader_;
  while (static_cast<qint64>(sharedStrings_.size()) <= last) {
    // More strings than the table declares: its record runs past them, over
    // what follows it.
    if (sharedStrings_.size() > sstUnique_) throw ECFileError(4);
    if (r.Remaining() < 2) {
      // The table ends with its records; a byte left over is half of a
      // string's header that runs past them.
      const bool stray = r.Remaining() == 1;
      if (!next()) {
        if (stray) throw ECFileError(4);
        return;
      }
      continue;
    }
    const quint16 count = r.Word();
    // The character count may be the last thing in its record. The flags byte is then the first
    // byte of the next one.
    if (r.Remaining() == 0 && !next()) throw ECFileError(4);
    const quint8 flags = r.Byte();
    // Bit 8 announces formatting runs and bit 4 phonetic data. Their sizes stand before the
    // characters, the data itself after them, so both have to be read now to be skipped later.
    const quint16 runs = (flags & 8) ? r.Word() : 0;
    const quint32 phonetic = (flags & 4) ? r.Long() : 0;
    bool lost = false;
    // Each text is decoded once; the cells share it.
    TXLSVariant text = ReadContinuedString(r, count, flags & 1, lost, next);
    // A string that runs past the table's records is damage: what follows
    // it would be read as records.
    if (lost) throw ECFileError(4);
    sharedStrings_.push_back(std::move(text));
    // A run takes 4 bytes: with 2 runs and 10 phonetic bytes, 18 bytes are passed over. They may
    // cross into further records, and unlike characters they have no flags byte at the start of
    // each.
    qint64 skip = 4LL * runs + phonetic;
    while (skip > 0) {
      const qint64 n = std::min(skip, r.Remaining());
      r.Skip(n);
      skip -= n;
      if (skip > 0 && !next()) throw ECFileError(4);
    }
  }
}

void TXLSReader::ReadFont() {
  TVirtualFontTable& fonts = workbook_.Fonts();
  // The first FONT record drops the fonts the table held before, so that the file's indices count
  // from its own first font. A workbook without such records keeps the existing table.
  if (!fontsCleared_) {
    fonts.Clear();
    fontsCleared_ = true;
  }
  DecodeFontRecord(stream_->Record().Body.Data(), fonts.ResetCurrent());
  fonts.Append();
}

void TXLSReader::ReadFormat() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 number = r.Word();
  const quint16 count = r.Word();
  const bool wide = r.Byte() & 1;
  workbook_.FormatStrings().SetFormat(r.Chars(count, wide, CodePage()), number);
}

void TXLSReader::ReadXF() {
  TVirtualXFTable& table = workbook_.CellFormats();
  if (!xfsCleared_) {
    table.Clear();
    xfsCleared_ = true;
  }
  TXFRecord& xf = table.ResetCurrent();
  DecodeXFRecord(stream_->Record().Body.Data(), xf);
  // Closes the gap left by the missing number: 5 in the file becomes 4 in the table, while 0 to 3
  // stay as they are.
  if (xf.FontIndex > 3) --xf.FontIndex;  // the file never stores font 4
  // From here on FormatIndex is a position in the format list, not the number stored in the file:
  // if number 164 sits at position 36, it becomes 36. The FORMAT records must therefore be read
  // before the XF records; a number not found falls back to position 0.
  const int position = workbook_.FormatStrings().IndexOfNumber(xf.FormatIndex);
  xf.FormatIndex = static_cast<quint16>(position < 0 ? 0 : position);
  table.Append();
}

void TXLSReader::ReadPalette() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 count = r.Word();
  // The declared count may exceed the data, so the loop also stops when fewer than 4 bytes are
  // left.
  for (int i = 0; i < count && r.Has(4); ++i) {
    const quint32 red = r.Byte(), green = r.Byte(), blue = r.Byte();
    r.Byte();
    // Colours are packed with red in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
    // Palette positions start at 1.
    if (i < 58) workbook_.Palette().SetColor(i + 1, red | (green << 8) | (blue << 16));
  }
}

void TXLSReader::ReadFilePass() {
  TBodyReader r(stream_->Record().Body.Data());
  if (r.Word() != 1) throw Exception(QStringLiteral("Error: data is protected, and this encryption type not supported."));
  r.Word();
  if (r.Word() != 1) throw Exception(QStringLiteral("Error: strong encryption not supported."));
  const QByteArray salt = r.Bytes(16);
  const QByteArray verifier = r.Bytes(16);
  const QByteArray verifierHash = r.Bytes(16);
  const QByteArray key =
      KeyForFilePass(password_, workbook_.Settings().DefaultOpenPassword, salt, verifier, verifierHash);
  // Must be set before the next record is read, since the records that follow are encrypted.
  stream_->SetDecryptionKey(key);
}

// ---------------------------------------------------------------------------
// Cells

void TXLSReader::ApplyXF(TCell& cell, int x) {
  // Call this after the cell has its value: the date conversion works on the value found there. An
  // index outside the table leaves the cell without a format and its number unconverted.
  TVirtualXFTable& table = workbook_.CellFormats();
  if (x < 0 || x >= table.Count()) return;
  cell.SetXFIndex(x);
  QString kind;
  // The kind depends only on the XF index, and neighbouring cells often share one, so the last
  // answer is kept. That holds as long as the format tables are complete before the first cell.
  if (x == cachedXF_) {
    kind = cachedKind_;
  } else {
    const TFormatStrings& formats = workbook_.FormatStrings();
    const int position = cell.FormatIndex();
    if (position < formats.Count()) {
      const TNumberFormat format = formats.GetItem(position);
      kind = BuiltinFormatKind(format.Number);
      if (kind.isEmpty()) kind = ClassifyFormat(format.Text);
    }
    cachedXF_ = x;
    cachedKind_ = kind;
  }
  // Only numbers under a date format are converted; a text stays a text. The result counts days
  // from 30 December 1899: in the 1900 system serial 59 gives 60 (28 February) and serial 61 gives
  // 62, then 61 (1 March). In the 1904 system serial 0 gives 1462.
  if (kind == QLatin1String("date") && IsNumberKind(cell.Value().Kind())) {
    double d;
    if (date1904_) {
      // 1904 serials: 0 is 1904-01-01.
      d = cell.Value().AsDouble() + 1462;
    } else {
      // 1900 serials: 1 is 1900-01-01; the file format's 29 February 1900
      // (serial 60) does not exist and reads as 1 March, like serial 61.
      d = cell.Value().AsDouble() + 2 - 1;
      if (d > 61) d -= 1;
    }
    cell.SetValue(TXLSVariant::DateTime(d));
  }
}

void TXLSReader::ReadLabelSst() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  const qint64 index = r.Long();
  // In head mode the table is decoded on demand, up to the string this cell needs, from the bodies
  // that ReadSst kept.
  if (headSheet_ >= 0 && index >= static_cast<qint64>(sharedStrings_.size()))
    ParseSst(index, [this]() {
      if (sstBody_ >= sstBodies_.size()) return false;
      sstReader_ = TBodyReader(sstBodies_[sstBody_++]);
      return true;
    });
  // Reached with an index past the table even after decoding. Cells are not read through
  // ReadExtra, so this error is not skipped.
  if (index >= static_cast<qint64>(sharedStrings_.size())) RaiseListIndexError(index);
  TCell* cell = CellAt(row, col);
  cell->SetValue(sharedStrings_[static_cast<size_t>(index)]);
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadLabel() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  const quint16 count = r.Word();
  TXLSVariant value = TXLSVariant::AnsiText(QByteArray());
  // The flags byte is read only when there are characters, so an empty label may lack it.
  if (count != 0) {
    const bool wide = r.Byte() & 1;
    const QByteArray raw = r.CharBytes(count, wide);
    // 8-bit text is stored as raw bytes, not decoded here; FormatCellValue takes a code page for
    // that.
    value = wide ? TXLSVariant::WideText(BytesToWide(raw)) : TXLSVariant::AnsiText(raw);
  }
  TCell* cell = CellAt(row, col);
  cell->SetValue(value);
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadRk() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  const quint32 rk = r.Long();
  TCell* cell = CellAt(row, col);
  cell->SetValue(TXLSVariant::Double(DecodeRK(rk)));
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadMulRk() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word();
  int col = r.Word();
  // Each cell takes 6 bytes and the record closes with the last column, 2 bytes. For two cells the
  // remaining bytes go 14, 8, 2, and the loop stops before that trailing word.
  while (r.Remaining() > 6) {
    const quint16 xf = r.Word();
    const quint32 rk = r.Long();
    TCell* cell = CellAt(row, col++);
    cell->SetValue(TXLSVariant::Double(DecodeRK(rk)));
    ApplyXF(*cell, xf);
  }
}

void TXLSReader::ReadNumber() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  const double value = r.Double();
  TCell* cell = CellAt(row, col);
  cell->SetValue(TXLSVariant::Double(value));
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadBlank() {
  if (!options_.ReadBlankCells) return;
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  const TVirtualXFTable& table = workbook_.CellFormats();
  // A blank cell matters only for its formatting, so one with the default format, or an index
  // outside the table, is not created.
  if (xf >= table.Count() || IsDefaultXF(table.Get(xf))) return;
  ApplyXF(*CellAt(row, col), xf);
}

void TXLSReader::ReadMulBlank() {
  if (!options_.ReadBlankCells) return;
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word();
  int col = r.Word();
  const TVirtualXFTable& table = workbook_.CellFormats();
  // Entries are 2 bytes, the same size as the closing last column, so the loop must leave 2 bytes
  // unread; otherwise that column would be taken for a format index. For three blanks the
  // remaining bytes go 8, 6, 4, 2.
  while (r.Remaining() > 2) {
    const quint16 xf = r.Word();
    if (xf < table.Count() && !IsDefaultXF(table.Get(xf))) ApplyXF(*CellAt(row, col), xf);
    ++col;
  }
}

void TXLSReader::ReadBoolErr() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  // Reads two bytes as one word: the value in the low byte, the error flag in the high one. TRUE
  // is 1 and FALSE 0, while an error with code 7 gives 0x0107, which is 263 and fails the test
  // below.
  const quint16 value = r.Word();
  if (value > 1) return;  // an error code
  TCell* cell = CellAt(row, col);
  cell->SetValue(TXLSVariant::Boolean(value == 1));
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadFormula() {
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 row = r.Word(), col = r.Word(), xf = r.Word();
  QByteArray result = r.Bytes(8);
  if (result.size() < 8) result = QByteArray(8, '\0');
  TCell* cell = CellAt(row, col);
  const auto byte = [&result](int i) { return static_cast<quint8>(result[i]); };
  // FF FF in the last two bytes marks a result that is not a number; the first byte then tells its
  // kind. Otherwise all 8 bytes are the double itself.
  if (byte(6) == 0xFF && byte(7) == 0xFF) {
    switch (byte(0)) {
      case 0:  // a text, in the STRING record that follows
        pendingRow_ = row;
        pendingCol_ = col;
        pendingXF_ = xf;
        break;
      case 1:
        cell->SetValue(TXLSVariant::Boolean(byte(2) == 1));
        break;
      default:  // an error or an empty text: no value
        break;
    }
  } else {
    double value;
    std::memcpy(&value, result.constData(), sizeof value);
    cell->SetValue(TXLSVariant::Double(value));
  }
  // For a text result the value is still to come, so ReadString applies the format again after
  // setting it.
  ApplyXF(*cell, xf);
  if (!options_.ReadFormulas) return;
  const quint16 flags = r.Word();
  r.Skip(4);
  const quint16 length = r.Word();
  // The kept entry is the two flag bytes, low byte first, followed by the tokens. FormulaPass
  // takes it apart with the same layout, so both must change together.
  QByteArray entry;
  entry += static_cast<char>(flags & 0xFF);
  entry += static_cast<char>(flags >> 8);
  entry += r.Bytes(std::min<qint64>(length, r.Remaining()));
  // Until FormulaPass runs, the cell's formula text is only this index in decimal, such as "0".
  // The translation waits because a shared formula's record comes after the formula that uses it.
  const int index = keptFormulas_.Add(entry) - 1;
  cell->SetFormula(QString::number(index));
}

void TXLSReader::ReadString() {
  // Without a text formula waiting for its result the record has no cell to go to and is ignored.
  if (pendingRow_ < 0) return;
  TBodyReader r(stream_->Record().Body.Data());
  const quint16 count = r.Word();
  const bool wide = r.Byte() & 1;
  // The text runs on in CONTINUE records exactly as a shared string does.
  bool lost = false;
  const TXLSVariant text = ReadContinuedString(r, count, wide, lost, [&]() {
    if (!ConsumeAndReadContinue()) return false;
    r = TBodyReader(stream_->Record().Body.Data());
    return true;
  });
  if (lost) throw ECFileError(4);
  const int row = pendingRow_, col = pendingCol_, xf = pendingXF_;
  // Cleared so that a second STRING record cannot overwrite the cell.
  pendingRow_ = pendingCol_ = pendingXF_ = -1;
  TCell* cell = CellAt(row, col);
  cell->SetValue(text);
  ApplyXF(*cell, xf);
}

void TXLSReader::ReadSharedFormula() {
  if (!options_.ReadFormulas) return;
  Parser().SharedFormulas().Add(sheetIndex_, stream_->Record().Body.Data());
}

// Replaces the index that ReadFormula left in each cell with the formula's text. A formula that
// cannot be translated is emptied and the cell keeps its stored result; under StrictFormulas it
// raises EXLSError 13 instead.
void TXLSReader::FormulaPass() {
  if (keptFormulas_.Count() == 0) return;
  TPtgParser& parser = Parser();
  TSheets& sheets = workbook_.Sheets();
  for (int s = 0; s < sheets.Count(); ++s) {
    TCells& cells = sheets.GetItem(s)->Cells();
    for (int i = 0; i < cells.Count(); ++i) {
      TCell* cell = cells.GetItem(i);
      const QString kept = cell->GetFormula();
      if (kept.isEmpty()) continue;
      bool numeric = false;
      const int index = kept.toInt(&numeric);
      bool ok = false;
      if (numeric && index >= 0 && index < keptFormulas_.Count()) {
        const QByteArray& entry = keptFormulas_.Get(index);
        const auto flags = static_cast<quint8>(entry.size() > 0 ? entry[0] : 0);
        try {
          ok = parser.TokensToText(s, cell->Row(), cell->Col(), entry.mid(2), flags) == 0;
        } catch (const Exception& e) {
          RegistraIgnorado("TXLSReader::FormulaPass", kUnreadableFormula, e.Message());
          ok = false;
        }
      }
      if (!ok && options_.StrictFormulas) throw EXLSError(13);
      cell->SetFormula(ok ? parser.Result() : QString());
    }
  }
}

// ---------------------------------------------------------------------------
// Extras

void TXLSReader::ReadValidationRecord() {
  // Filled as a local first and added only when it was read whole, so a record that throws leaves
  // no half-filled validation in the sheet.
  TCellValidation validation;
  ReadValidation(stream_->Record().Body.Data(), validation, Parser(), options_.StrictFormulas, sheetIndex_,
                 CodePage());
  *workbook_.Sheets().GetItem(sheetIndex_)->Validations().Add() = std::move(validation);
}

void TXLSReader::ReadHyperlinkRecord() {
  const THyperlinkRecord link = ReadHyperlink(stream_->Record().Body.Data(), CodePage());
  // A link without a target or with reversed bounds is passed over without being counted as
  // skipped.
  if (link.Target.isEmpty() || link.Row1 > link.Row2 || link.Col1 > link.Col2) return;
  const qint64 cells = (link.Row2 - link.Row1 + 1LL) * (link.Col2 - link.Col1 + 1LL);
  // Checked before the budget is reduced, so a huge area that is refused leaves room for smaller
  // ones after it. The budget of 262144 cells is used up by, for instance, 65536 rows by 4
  // columns.
  if (cells > areaCellBudget_) throw EXLSError(16);
  areaCellBudget_ -= cells;
  TCells& sheetCells = workbook_.Sheets().GetItem(sheetIndex_)->Cells();
  for (int row = link.Row1; row <= link.Row2; ++row)
    for (int col = link.Col1; col <= link.Col2; ++col) {
      TCell* cell = sheetCells.GetCell(row, col);
      cell->SetHyperlink(link.Target);
      cell->SetHyperlinkKind(link.Kind);
    }
}

void TXLSReader::ReadDrawingGroupRecords() {
  // The picture store runs on in CONTINUE and further MSODRAWINGGROUP
  // records; the first other record is left for the main loop.
  QByteArray data = stream_->Record().Body.Data();
  for (;;) {
    consumed_ = true;
    if (!NextRecord()) break;
    const quint16 type = stream_->Record().Type;
    // consumed_ is false at this point, which is how the foreign record gets back to Dispatch.
    if (type != kContinue && type != kMsoDrawingGroup) break;
    data += stream_->Record().Body.Data();
    consumed_ = true;
  }
  drawing_->ReadDrawingGroup(data);
}

void TXLSReader::ReadObjectRecord() {
  drawing_->ReadObject(stream_->Record().Body.Data(), sheetIndex_);
  if (ConsumeAndReadContinue()) {
    // Drawing data that follows an object in a CONTINUE record.
    stream_->Record().Type = kMsoDrawing;
    consumed_ = false;
  }
}

// The object's own record is part 0 and up to two CONTINUE records are parts 1 and 2. If another
// record comes earlier, the method returns and leaves it for the main loop. A third CONTINUE holds
// drawing data and takes the same way back as in ReadObjectRecord.
void TXLSReader::ReadTextObjectRecords() {
  drawing_->ReadTextObject(stream_->Record().Body.Data(), sheetIndex_, 0, CodePage());
  for (int part = 1; part <= 2; ++part) {
    if (!ConsumeAndReadContinue()) return;
    drawing_->ReadTextObject(stream_->Record().Body.Data(), sheetIndex_, part, CodePage());
  }
  if (ConsumeAndReadContinue()) {
    stream_->Record().Type = kMsoDrawing;
    consumed_ = false;
  }
}

}  // namespace xls

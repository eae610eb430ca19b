#include "app/xlsread/XLSRead.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include "app/xls/CFile.h"
#include "app/xls/XLSValues.h"
#include "app/xlsread/XLSRecords.h"
#include "platform/Erros.h"
#include "platform/os/Codec.h"

namespace xlsread {

void RaiseListIndexError(qint64 index) {
  throw EXLSReadError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

namespace {

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void Fail(const char* message) { throw EXLSReadError(QString::fromLatin1(message)); }

QString Hex2(quint8 value) { return QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper(); }

}  // namespace

double TXLSRead::Bytes::F64(qint64 at) const {
  quint64 bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | U8(at + i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TXLSRead::TXLSRead() { Clear(); }

TXLSRead::~TXLSRead() { Close(); }

// ---------------------------------------------------------------------------
// Opening and closing

void TXLSRead::Open() {
  Close();
  codePage_ = 0;
  if (FileName.trimmed().isEmpty()) Fail("Filename is missing");
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) throw xls::ECFileError(3);
  const QByteArray head = file.peek(8);
  if (head.size() == 8 && std::memcmp(head.constData(), kCompoundSignature, 8) == 0) {
    file.close();
    OpenCompound();
  } else {
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) throw xls::ECFileError(3);
    OpenPlain(bytes);
  }
}

void TXLSRead::OpenCompound() {
  xls::TCFile storage(FileName, xls::TCFile::OpenForReading);
  xls::TCFileStorage* root = storage.Root();
  // The first element named "Book" or "Workbook" is the workbook stream.
  for (int i = 0; i < root->Count(); ++i) {
    xls::TCFileItem* item = root->Item(i);
    const QString name = item->Name().toUpper();
    if (name != QLatin1String("BOOK") && name != QLatin1String("WORKBOOK")) continue;
    auto* stream = dynamic_cast<xls::TCFileStream*>(item);
    if (!stream) throw xls::ECFileError(4);
    const bool workbook = name == QLatin1String("WORKBOOK");
    const qint32 size = stream->Size();
    QByteArray bytes(size, Qt::Uninitialized);
    stream->SetPosition(0);
    if (size > 0 && stream->Read(bytes.data(), size) != size) throw xls::ECFileError(4);
    data_ = bytes;
    version_ = workbook ? 6 : 5;
    maxRecordSize_ = workbook ? kMaxRecordBiff8 : kMaxRecord;
    globalsVersion_ = version_;
    pos_ = 0;
    container_ = Container::Compound;
    return;
  }
  Fail("File is not a Excel Workbook");
}

void TXLSRead::OpenPlain(const QByteArray& bytes) {
  data_ = bytes;
  pos_ = 0;
  Record bof;
  const bool haveHeader = data_.size() >= 4;
  if (haveHeader) {
    const Bytes all{reinterpret_cast<const uchar*>(data_.constData()), static_cast<int>(data_.size())};
    bof.id = all.U16(0);
    bof.length = all.U16(2);
  }
  int version = 0;
  if (haveHeader && (bof.id & 0xFF) == 0x09) {
    switch (bof.id >> 8) {
      case 0x00: version = 1; break;
      case 0x02: version = 2; break;
      case 0x04: version = 3; break;
      case 0x08: version = 4; break;
      default: break;
    }
  }
  if (version == 0) {
    data_.clear();
    Fail("File is not a Excel file");
  }
  version_ = version;
  globalsVersion_ = version;
  maxRecordSize_ = kMaxRecord;
  if (version == 4) {
    // A BIFF5 or BIFF8 record stream outside a compound file: its BOF says
    // which, and the stream is then read as the same stream inside one.
    const Bytes all{reinterpret_cast<const uchar*>(data_.constData()), static_cast<int>(data_.size())};
    if (bof.length >= 2 && all.U16(4) == 0x0600) {
      globalsVersion_ = 6;
      maxRecordSize_ = kMaxRecordBiff8;
    } else {
      globalsVersion_ = 5;
    }
  }
  // The stream is left on the second record.
  pos_ = std::min<qint64>(4 + bof.length, data_.size());
  container_ = Container::Plain;
}

void TXLSRead::ResetOpenState() {
  data_.clear();
  pos_ = 0;
  container_ = Container::None;
  globals_.reset();
}

void TXLSRead::Close() { ResetOpenState(); }

// ---------------------------------------------------------------------------
// Records

bool TXLSRead::ReadHeader(Record& r) {
  const qint64 size = data_.size();
  if (pos_ < 0 || pos_ >= size) return false;
  const qint64 left = size - pos_;
  if (left < 4) {
    // Padding after the last record is not a record; anything else is a
    // record cut short.
    const qint64 at = pos_;
    pos_ = size;
    for (qint64 i = at; i < size; ++i)
      if (data_.at(i) != 0) Fail(kDamaged);
    return false;
  }
  const Bytes head{reinterpret_cast<const uchar*>(data_.constData() + pos_), 4};
  r.id = head.U16(0);
  r.length = head.U16(2);
  r.start = pos_;
  r.data = pos_ + 4;
  if (r.End() > size) {
    pos_ = size;
    Fail(kDamaged);
  }
  pos_ = r.data;
  return true;
}

TXLSRead::Bytes TXLSRead::DataOf(const Record& r) const {
  // A record longer than the version allows is skipped, never read.
  if (r.length > maxRecordSize_) return Bytes{};
  return Bytes{reinterpret_cast<const uchar*>(data_.constData() + r.data), r.length};
}

int TXLSRead::FormulaBiff() const {
  switch (version_) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 5: return 5;
    case 6: return 8;
    default: return Biff8() ? 8 : 5;
  }
}

// ---------------------------------------------------------------------------
// Decoders

double TXLSRead::DecodeRK(quint32 rk) { return xls::DecodeRK(rk); }

QString TXLSRead::ErrorText(int code) {
  switch (code) {
    case 0: return QStringLiteral("#NULL!");
    case 7: return QStringLiteral("#DIV/0!");
    case 15: return QStringLiteral("#VALUE!");
    case 23: return QStringLiteral("#REF!");
    case 29: return QStringLiteral("#NAME?");
    case 36: return QStringLiteral("#NUM!");
    case 42: return QStringLiteral("#N/A");
    default: return QStringLiteral("#???");
  }
}

QString TXLSRead::AnsiText(const Bytes& b, qint64 at, int count) {
  const qint64 avail = std::clamp<qint64>(b.n - at, 0, count);
  if (avail <= 0) return QString();
  return os::FromCp1252(QByteArray(reinterpret_cast<const char*>(b.p + at), static_cast<int>(avail)));
}

QString TXLSRead::WideText(const Bytes& b, qint64 at, int count) {
  const qint64 avail = std::clamp<qint64>((b.n - at) / 2, 0, count);
  QString wide(static_cast<qsizetype>(avail), Qt::Uninitialized);
  for (qint64 i = 0; i < avail; ++i) wide[i] = QChar(b.U16(at + 2 * i));
  return wide;
}

QString TXLSRead::ByteText(const Bytes& b, qint64 at, int count) const {
  if (codePage_ != 1200 || Biff8()) return AnsiText(b, at, count);
  // Code page 1200 in an Excel 95 workbook (one program writes it): a text
  // with characters outside ASCII is stored as UTF-16LE, count being its
  // length in bytes; an ASCII text stays one byte per character. Bytes that
  // plain ASCII text does not hold (zero, 0x80 and above, control
  // characters other than tab and line breaks) tell the UTF-16LE texts.
  const qint64 avail = std::clamp<qint64>(b.n - at, 0, count);
  bool wide = false;
  if (avail % 2 == 0) {
    for (qint64 i = 0; i < avail && !wide; ++i) {
      const quint8 c = b.U8(at + i);
      wide = c == 0 || c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
    }
  }
  return wide ? WideText(b, at, static_cast<int>(avail / 2)) : AnsiText(b, at, count);
}

QString TXLSRead::DecodeString(const Bytes& b, qint64 at, int count, int* consumed) const {
  QString text;
  int used;
  // Excel 95 texts under code page 1200 have no option byte: a zero byte
  // there is half of a UTF-16LE character.
  if (b.U8(at) == 0 && at < b.n && !(codePage_ == 1200 && !Biff8())) {
    text = AnsiText(b, at + 1, count);
    used = 1 + count;
  } else if (Biff8()) {
    text = WideText(b, at + 1, count);
    used = 1 + 2 * count;
  } else {
    text = ByteText(b, at, count);
    used = count;
  }
  if (consumed) *consumed = used;
  return text;
}

bool TXLSRead::IsDateIn(const std::vector<int>& xfFormats, const std::vector<std::unique_ptr<TExcelMask>>& formats,
                        int xfIndex) {
  if (xfIndex < 0 || static_cast<size_t>(xfIndex) >= xfFormats.size()) return false;
  const int format = xfFormats[static_cast<size_t>(xfIndex)];
  // A format of the file's own FORMAT records decides by its mask; the
  // built-in formats 14 to 22 are the dates.
  for (const auto& mask : formats)
    if (mask->FormatIndex == format) return mask->IsDate();
  return format >= 14 && format <= 22;
}

bool TXLSRead::IsDateFormat(int xfIndex) const { return IsDateIn(xfFormats_, formats_, xfIndex); }

// ---------------------------------------------------------------------------
// Shared string table

TXLSRead::SharedStrings TXLSRead::ReadSST(const Record& sst) {
  SharedStrings out;
  const Bytes all{reinterpret_cast<const uchar*>(data_.constData()), static_cast<int>(data_.size())};
  qint64 at = sst.data;
  qint64 end = sst.End();
  auto need = [&](int n) {
    if (end - at < n) throw EXLSReadError(QStringLiteral("SST Buffer owerflow (%1)").arg(n));
  };
  auto nextContinue = [&] {
    pos_ = end;
    Record next;
    if (!ReadHeader(next) || next.id != kContinue) Fail("CONTINUE record missing");
    at = next.data;
    end = next.End();
  };
  need(8);
  const quint32 unique = all.U32(at + 4);
  at += 8;
  for (quint32 i = 0; i < unique; ++i) {
    if (end - at < 3) nextContinue();
    need(3);
    const int count = all.U16(at);
    const quint8 options = all.U8(at + 2);
    at += 3;
    // Only 8-bit or 16-bit characters and formatting runs are understood.
    if (options & ~0x09)
      throw EXLSReadError(QStringLiteral("Unhandled string in SST [%1]").arg(Hex2(options)));
    int runCount = 0;
    if (options & 0x08) {
      need(2);
      runCount = all.U16(at);
      at += 2;
    }
    bool wide = options & 0x01;
    QString text;
    int left = count;
    for (;;) {
      const int size = wide ? 2 : 1;
      const int n = static_cast<int>(std::min<qint64>(left, (end - at) / size));
      const Bytes part{all.p + at, static_cast<int>(n * size)};
      text += wide ? WideText(part, 0, n) : AnsiText(part, 0, n);
      at += static_cast<qint64>(n) * size;
      left -= n;
      if (left == 0) break;
      // The rest of the characters continue in the next record, which
      // starts with the width of its own characters.
      nextContinue();
      need(1);
      const quint8 width = all.U8(at);
      ++at;
      if (width == 0) wide = false;
      else if (width == 1) wide = true;
      else
        throw EXLSReadError(QStringLiteral("Unknown string [%1] in SST").arg(Hex2(width)));
    }
    if (runCount > 0) {
      TFormatRuns runs;
      runs.reserve(static_cast<size_t>(runCount));
      for (int k = 0; k < runCount; ++k) {
        if (end - at < 4) nextContinue();
        need(4);
        runs.push_back(TFormatRun{all.U16(at), all.U16(at + 2)});
        at += 4;
      }
      out.runs.insert(static_cast<int>(out.strings.size()), std::move(runs));
    }
    out.strings.append(text);
  }
  // Whatever the table leaves of its last record is not a record.
  pos_ = end;
  return out;
}

// ---------------------------------------------------------------------------
// The cell look-up

TXLSRead::Globals& TXLSRead::LoadGlobals() {
  if (globals_) return *globals_;
  auto g = std::make_unique<Globals>();
  pos_ = 0;
  Record r;
  while (ReadHeader(r)) {
    const Bytes b = DataOf(r);
    pos_ = r.End();
    if (r.length > maxRecordSize_ && r.id != kSst) continue;  // passed over, unread
    // The globals end at their EOF; a plain BIFF2-4 file is one sheet,
    // read to its EOF for its cell formats.
    if (r.id == kEof) {
      g->entries.push_back({Globals::Eof, 0});
      break;
    } else if (r.id == kBoundSheet) {
      if (g->sheetNames.size() < kMaxListEntries) {
        g->entries.push_back({Globals::BoundSheet, static_cast<qint64>(b.U32(0))});
        g->sheetNames.append(Biff8() ? DecodeString(b, 7, b.U8(6)) : ByteText(b, 7, b.U8(6)));
      }
    } else if (r.id == kCodePage) {
      codePage_ = b.U16(0);
    } else if (r.id == kDate1904) {
      // The date system is 0 (1900) or 1 (1904); any other value is a
      // damaged record, whose dates could be read days off.
      const quint16 sistema = b.U16(0);
      if (sistema > 1) Fail(kDamaged);
      g->date1904 = sistema != 0;
    } else if (r.id == kSst) {
      g->entries.push_back({Globals::Sst, r.start});
    } else if (r.id == kFilePass) {
      Fail(kEncrypted);
    } else if (r.id == kXF || r.id == kXF3 || r.id == kXF4) {
      if (g->xfFormats.size() < kMaxListEntries) g->xfFormats.push_back(r.id == kXF ? b.U16(2) : b.U8(1));
    } else if (r.id == kFormat || r.id == kFormat23) {
      if (g->formats.size() < kMaxListEntries) {
        auto mask = std::make_unique<TExcelMask>();
        int index;
        QString text;
        if (r.id == kFormat23) {
          index = static_cast<int>(g->formats.size());
          text = AnsiText(b, 1, b.U8(0));
        } else if (Biff8()) {
          index = b.U16(0);
          text = DecodeString(b, 4, b.U16(2));
        } else {
          index = b.U16(0);
          text = ByteText(b, 3, b.U8(2));
        }
        // A format the masks cannot take is left out: it tells no date.
        try {
          mask->Parse(text);
          mask->FormatIndex = index;
          g->formats.push_back(std::move(mask));
        } catch (const EXLSReadError& e) {
          RegistraIgnorado("TXLSRead::LoadGlobals", "a format the masks cannot take tells no date", e.Message());
        }
      }
    }
  }
  pos_ = 0;
  globals_ = std::move(g);
  return *globals_;
}

QStringList TXLSRead::SheetNames() {
  if (!Active()) Fail("File is not open");
  return LoadGlobals().sheetNames;
}

bool TXLSRead::ReadRow(int sheet, int col, QVariant& value, int row) {
  TXLSCellValue cell;
  if (!ReadCell(sheet, col, row, cell)) return false;
  value = cell.Value;
  return true;
}

bool TXLSRead::ReadCell(int sheet, int col, int row, TXLSCellValue& cell) {
  if (!Active()) Fail("File is not open");
  bool found = false;
  try {
    found = FindCell(sheet, col, row, cell);
  } catch (...) {
    pos_ = 0;
    throw;
  }
  // Every look-up stands alone: the stream goes back to its start.
  pos_ = 0;
  return found;
}

bool TXLSRead::FindCell(int sheet, int col, int row, TXLSCellValue& cell) {
  Globals& g = LoadGlobals();
  if (version_ <= 3) {  // one sheet, from the stream's start
    SheetRows& rows = RowsOf(0, g);
    if (row < 0 || static_cast<size_t>(row) >= rows.rows.size() || rows.rows[static_cast<size_t>(row)].first < 0) {
      if (!rows.damage.isEmpty()) throw EXLSReadError(rows.damage);
      return false;
    }
    return ScanRow(rows.rows[static_cast<size_t>(row)], col, row, cell, nullptr, g);
  }
  // The sheet's BOUNDSHEET, counted in the order of the globals; a BIFF8
  // workbook goes on to its shared string table.
  int left = sheet;
  bool found = false;
  bool needSst = false;
  qint64 sheetPosition = 0;
  bool ended = false;
  const Globals::Entry* sstEntry = nullptr;
  for (const Globals::Entry& e : g.entries) {
    if (e.kind == Globals::Sst) {
      needSst = true;
      if (!sstEntry) sstEntry = &e;
      if (found) {
        ended = true;
        break;
      }
    } else if (e.kind == Globals::BoundSheet) {
      if (!found && left-- == 0) {
        found = true;
        sheetPosition = e.value;
        if (!Biff8() || needSst) {
          ended = true;
          break;
        }
      }
    } else {
      if (!found) Fail("Can not find the sheet");
      ended = true;
      break;
    }
  }
  if (!ended) return false;  // the stream ended inside the globals
  if (needSst && !g.sstRead) {
    // The table is read once per open file, and so is its failure: a
    // damaged table gives the same error on every look-up without being
    // read again.
    if (!g.sstFailure.isEmpty()) throw EXLSReadError(g.sstFailure);
    try {
      pos_ = sstEntry->value;
      Record sstRecord;
      ReadHeader(sstRecord);
      g.sst = ReadSST(sstRecord);
      g.sstRead = true;
    } catch (const EXLSReadError& e) {
      g.sstFailure = e.Message();
      throw;
    }
  }
  const SharedStrings* sst = needSst ? &g.sst : nullptr;

  pos_ = sheetPosition;
  Record bof;
  if (!ReadHeader(bof) || (bof.id & 0xFF) != 0x09) Fail("File has no data");
  SheetRows& rows = RowsOf(bof.End(), g);
  if (rows.indexed) {
    if (row < rows.firstRow || row > rows.lastRow) return false;
    // Row blocks are read in the INDEX's order until one holds the row.
    while ((static_cast<size_t>(row) >= rows.known.size() || !rows.known[static_cast<size_t>(row)]) &&
           rows.damage.isEmpty() && ResolveNextBlock(rows)) {
    }
    if (static_cast<size_t>(row) >= rows.known.size() || !rows.known[static_cast<size_t>(row)]) {
      if (!rows.damage.isEmpty()) throw EXLSReadError(rows.damage);
      return false;
    }
    const RowSpan& span = rows.rows[static_cast<size_t>(row)];
    // A row without its ROW record is an absent row.
    if (!span.hasRowRecord || col < span.col1 || col >= span.col2) return false;
    return ScanRow(span, col, row, cell, sst, g);
  }
  if (static_cast<size_t>(row) >= rows.rows.size() || rows.rows[static_cast<size_t>(row)].first < 0) {
    // A sheet whose records are cut short may hold the row after the damage.
    if (!rows.damage.isEmpty()) throw EXLSReadError(rows.damage);
    return false;
  }
  return ScanRow(rows.rows[static_cast<size_t>(row)], col, row, cell, sst, g);
}

TXLSRead::RowSpan& TXLSRead::SpanOf(SheetRows& sheet, int row) {
  const auto at = static_cast<size_t>(row);
  if (at >= sheet.rows.size()) sheet.rows.resize(at + 1);
  return sheet.rows[at];
}

TXLSRead::SheetRows& TXLSRead::RowsOf(qint64 start, Globals& g) {
  auto found = g.sheets.find(start);
  if (found != g.sheets.end()) return *found->second;
  auto sheet = std::make_unique<SheetRows>();
  pos_ = start;
  Record first;
  if (version_ >= 4 && ReadHeader(first) && first.id == kIndex) {
    const Bytes b = DataOf(first);
    const bool biff8 = Biff8();
    sheet->indexed = true;
    sheet->firstRow = biff8 ? b.U32(4) : b.U16(4);
    sheet->lastRow = (biff8 ? static_cast<qint64>(b.U32(8)) : b.U16(6)) - 1;
    // Rows are 16-bit in the cell records: an INDEX that says more is
    // read for the rows a cell can have.
    sheet->lastRow = std::min<qint64>(sheet->lastRow, 65535);
    for (qint64 at = biff8 ? 16 : 12; at + 4 <= b.n; at += 4) sheet->dbCells.push_back(b.U32(at));
  } else {
    IndexSheet(start, *sheet);
  }
  return *g.sheets.emplace(start, std::move(sheet)).first->second;
}

void TXLSRead::IndexSheet(qint64 start, SheetRows& sheet) {
  // The sheet's cell records are scanned once and the span of every row
  // kept: a look-up then reads only its row's records.
  pos_ = start;
  try {
    Record r;
    while (ReadHeader(r)) {
      pos_ = r.End();
      if (r.id == kEof) break;
      if (r.length > maxRecordSize_ || !IsCellRecord(r.id)) continue;
      RowSpan& span = SpanOf(sheet, DataOf(r).U16(0));
      if (span.first < 0) span.first = r.start;
      span.end = r.End();
    }
  } catch (const EXLSReadError& e) {
    sheet.damage = e.Message();
  }
}

bool TXLSRead::ResolveNextBlock(SheetRows& sheet) {
  while (sheet.resolved < sheet.dbCells.size()) {
    const qint64 dbCellPosition = sheet.dbCells[sheet.resolved++];
    // A block listed twice is read once.
    const auto seen = std::lower_bound(sheet.seenDbCells.begin(), sheet.seenDbCells.end(), dbCellPosition);
    if (seen != sheet.seenDbCells.end() && *seen == dbCellPosition) continue;
    sheet.seenDbCells.insert(seen, dbCellPosition);
    try {
      pos_ = dbCellPosition;
      Record dbCell;
      if (!ReadHeader(dbCell) || dbCell.id != kDbCell) Fail("DBCELL record is missing");
      const Bytes db = DataOf(dbCell);
      const int offsets = db.n / 2 - 2;
      // The block starts at its first ROW record, the DBCELL's first value
      // before it. The ROW records follow one another; a row without cells
      // may have none (some programs still count it among the offsets).
      pos_ = dbCellPosition - static_cast<qint64>(db.U32(0));
      std::vector<int> blockRows;
      for (int k = 0; k < offsets; ++k) {
        const qint64 at = pos_;
        Record rowRecord;
        if (!ReadHeader(rowRecord) || rowRecord.id != kRow) {
          if (k == 0) Fail("ROW record is missing");
          pos_ = at;
          break;
        }
        pos_ = rowRecord.End();
        const Bytes rb = DataOf(rowRecord);
        RowSpan& span = SpanOf(sheet, rb.U16(0));
        span.hasRowRecord = true;
        span.col1 = rb.U16(2);
        span.col2 = rb.U16(4);
        blockRows.push_back(rb.U16(0));
      }
      // The offsets of the DBCELL are not trusted (some programs write them
      // wrong): the block's cell records are read up to the DBCELL. Every
      // cell must lie in a row the block's ROW records give, inside the
      // columns they give: otherwise the ROW records are damaged, and the
      // row would read as absent while its cells are there.
      Record r;
      while (pos_ < dbCellPosition && ReadHeader(r)) {
        pos_ = r.End();
        if (r.id == kEof || r.id == kDbCell) break;
        if (r.length > maxRecordSize_ || !IsCellRecord(r.id)) continue;
        const Bytes cb = DataOf(r);
        const int cellRow = cb.U16(0);
        const int firstCol = cb.U16(2);
        const int lastCol = r.id == kMulRK ? cb.U16(cb.n - 2) : firstCol;
        RowSpan& span = SpanOf(sheet, cellRow);
        if (std::find(blockRows.begin(), blockRows.end(), cellRow) == blockRows.end() || firstCol < span.col1 ||
            lastCol >= span.col2)
          Fail("ROW record is missing");
        if (span.first < 0) span.first = r.start;
        span.end = r.End();
      }
      if (sheet.known.size() < sheet.rows.size()) sheet.known.resize(sheet.rows.size());
      for (int blockRow : blockRows) sheet.known[static_cast<size_t>(blockRow)] = true;
      return true;
    } catch (const EXLSReadError& e) {
      sheet.damage = e.Message();
      return false;
    }
  }
  return false;
}

bool TXLSRead::IsCellRecord(quint16 id) {
  switch (id) {
    case kFormula:
    case kFormula3:
    case kFormula4:
    case kRK:
    case kRK3:
    case kMulRK:
    case kRString:
    case kLabelSst:
    case kNumber:
    case kLabel:
    case kBoolErr:
      return true;
    default:
      return false;
  }
}

bool TXLSRead::ScanRow(const RowSpan& span, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
                       const Globals& g) {
  pos_ = span.first;
  Record r;
  while (pos_ < span.end && ReadHeader(r)) {
    pos_ = r.End();
    if (MatchCell(r, col, row, cell, sst, g)) return true;
  }
  return false;
}

bool TXLSRead::FormulaString(quint16 stringRecordId, QString& text, bool& immediate) {
  // The text result is in the STRING record after the formula; a shared,
  // array or table formula's own record may stand between them. When the
  // STRING record follows at once it is consumed; otherwise the stream stays
  // after the formula.
  const qint64 keep = pos_;
  immediate = true;
  Record r;
  while (ReadHeader(r)) {
    pos_ = r.End();
    if (r.id == stringRecordId) {
      const Bytes b = DataOf(r);
      text = stringRecordId == kString2 ? AnsiText(b, 1, b.U8(0)) : DecodeString(b, 2, b.U16(0));
      if (!immediate) pos_ = keep;
      return true;
    }
    if (r.id != kShrFmla && r.id != kShrFmla34 && r.id != kArray && r.id != kTable) break;
    immediate = false;
  }
  pos_ = keep;
  return false;
}

bool TXLSRead::MatchCell(const Record& r, int col, int row, TXLSCellValue& cell, const SharedStrings* sst,
                         const Globals& g) {
  if (r.length > maxRecordSize_) return false;  // passed over, unread
  const Bytes b = DataOf(r);
  auto at = [&](int c) { return b.U16(0) == row && b.U16(2) == c; };
  auto number = [&](double value, int xf) {
    cell.FormatIndex = xf;
    cell.IsDate = IsDateIn(g.xfFormats, g.formats, xf);
    // A date of a 1904 workbook leaves as the 1900 serial of the same day.
    cell.Value = cell.IsDate && g.date1904 ? value + kDias1904 : value;
    return true;
  };
  auto text = [&](const QString& value) {
    cell.Value = value;
    cell.FormatIndex = b.U16(4);
    cell.IsDate = false;
    return true;
  };
  switch (r.id) {
    case kFormula:
    case kFormula3:
    case kFormula4:
      if (!at(col)) return false;
      if (b.U16(12) == 0xFFFF) {
        switch (b.U8(6)) {
          case 0: {
            QString result;
            bool immediate;
            FormulaString(kString, result, immediate);
            return text(result);
          }
          case 1:
            // A boolean result reads as its text, whether a real formula
            // gave it or the formula is only the constant TRUE or FALSE that
            // some programs store for a typed boolean.
            return text(BoolText(b.U8(8)));
          case 2: return text(ErrorText(b.U8(8)));
          case 3: return text(QString());
          default: break;
        }
      }
      return number(b.F64(6), b.U16(4));
    case kRK:
    case kRK3:
      if (!at(col)) return false;
      return number(DecodeRK(b.U32(6)), b.U16(4));
    case kMulRK: {
      if (b.U16(0) != row) return false;
      const int first = b.U16(2);
      const int count = (b.n - 6) / 6;
      if (col < first || col > first + count - 1) return false;
      const int i = col - first;
      return number(DecodeRK(b.U32(6 + 6 * i)), b.U16(4 + 6 * i));
    }
    case kRString:
      if (!at(col)) return false;
      return text(DecodeString(b, 8, b.U16(6)));
    case kLabelSst: {
      if (!at(col)) return false;
      const quint32 index = b.U32(6);
      if (!sst || index >= static_cast<quint32>(sst->strings.size())) RaiseListIndexError(index);
      return text(sst->strings.at(static_cast<qsizetype>(index)));
    }
    case kNumber:
      if (!at(col)) return false;
      return number(b.F64(6), b.U16(4));
    case kLabel:
      if (!at(col)) return false;
      return text(DecodeString(b, 8, b.U16(6)));
    case kBoolErr:
      // A typed boolean reads as the text of a boolean formula result; an
      // error value is no typed data and stays out, as before.
      if (!at(col) || b.U8(7) != 0) return false;
      return text(BoolText(b.U8(6)));
    default:
      return false;
  }
}

}  // namespace xlsread

// The record pass of the reader component: one pass over the workbook
// stream with one event per cell, row, column, sheet and record.
#include <algorithm>

#include "app/xlsread/XLSRead.h"
#include "app/xlsread/XLSRecords.h"
#include "platform/Erros.h"

namespace xlsread {

namespace {

// FILEPASS: the rest of the stream is encrypted and cannot be read as
// records, whatever the error level says.
class EEncrypted : public EXLSReadError {
 public:
  // A type of its own lets the catch in Read pick this error out with dynamic_cast and end the
  // pass at every error level.
  EEncrypted() : EXLSReadError(QString::fromLatin1(kEncrypted)) {}
};

}  // namespace

// Names and extern names keep a placeholder at index 0, so the first record read lands at index 1.
// nameOptions_ gets one entry as well, to stay parallel to names_. The sheet number starts at -1
// because SheetStart counts up before it uses it.
void TXLSRead::Clear() {
  xfFormats_.clear();
  formats_.clear();
  names_ = QStringList{QStringLiteral("<Np0>")};
  nameOptions_.assign(1, 0);
  externNames_ = QStringList{QStringLiteral("<Ep0>")};
  sheets_.clear();
  sheetNumber_ = -1;
  date1904_ = false;
}

void TXLSRead::Read() {
  if (container_ == Container::Compound) return;
  Open();
  // The destructor closes the reader on each way out, the throw at the end and an exception from a
  // handler included. It is built after Open, so a failing Open does not pass through it.
  struct Closer {
    TXLSRead* reader;
    ~Closer() { reader->Close(); }
  } closer{this};

  Clear();
  const qint64 size = data_.size();
  // At least 1, since pos_ is divided by it and a stream under 100 bytes would give 0. With 25000
  // bytes the step is 250, and position 500 reports 2.
  const qint64 step = std::max<qint64>(1, size / 100);
  qint64 threshold = step;
  SharedStrings sst;
  int recordCount = 0;
  const bool plain = container_ == Container::Plain;
  // An encrypted or broken stream ends the pass early; when the error level
  // shows nothing, the caller still learns of it instead of a pass that
  // seems to succeed with no cells.
  QString semSaida;
  for (;;) {
    ++recordCount;
    Record r;
    // Tells a failed header from a failed body: only with a header read is there a record end to
    // go on from.
    bool haveRecord = false;
    bool stop = false;
    try {
      if (!ReadHeader(r)) break;
      haveRecord = true;
      // In a plain stream a header whose data would begin at the very end closes the pass, before
      // OnRecord sees it.
      if (plain && r.data == size) break;
      Bytes b;
      if (r.id == kSst) {
        pos_ = r.data;  // the shared-string reader reads the record itself
      } else {
        b = DataOf(r);
        // The position moves past the record before it is handled. HandleRecord can then set pos_
        // elsewhere, as SheetStart does to jump over a sheet, and nothing here overwrites that.
        pos_ = r.End();
      }
      // Runs before the length test, so a record that is too long to be handled is still reported
      // here.
      if (OnRecord) {
        const QByteArray data = b.n > 0 ? QByteArray(reinterpret_cast<const char*>(b.p), b.n) : QByteArray();
        OnRecord(*this, r.id, r.length, data);
      }
      // A record longer than the version allows is passed over, unread.
      if (r.id == kSst || r.length <= maxRecordSize_) stop = HandleRecord(r, b, sst);
      if (!stop && OnProgress && pos_ >= threshold) {
        OnProgress(*this, static_cast<int>(pos_ / step));
        // Moves on by one step per event, even when a record crossed several. After a long jump
        // the next records report again until the threshold has caught up.
        threshold += step;
      }
    } catch (const std::exception& e) {
      const QString message = MensagemDe(e);
      // The pass goes on after the record that failed, never inside it.
      if (haveRecord && pos_ < r.End()) pos_ = r.End();
      const bool encriptado = dynamic_cast<const EEncrypted*>(&e) != nullptr;
      // At the level that ignores errors a failed record is dropped in silence; just encryption or
      // an unreadable header is kept for the throw after the loop.
      if (ErrorLevel == xelIgnore && (encriptado || !haveRecord)) semSaida = message;
      if (encriptado) {
        if (ErrorLevel != xelIgnore && OnError) OnError(*this, message, false);
        stop = true;
      } else if (ErrorLevel == xelException) {
        if (OnError) OnError(*this, message, false);
        stop = true;
      } else if (ErrorLevel == xelMessage) {
        const QString text = message + QStringLiteral("\rRec# ") + QString::number(recordCount) +
                             QStringLiteral("\rContinue?");
        // Without a handler the answer counts as no, and the pass stops at the first error.
        stop = !OnError || !OnError(*this, text, true);
      }
    }
    if (stop) break;
  }
  sst = SharedStrings();
  if (OnProgress) OnProgress(*this, 100);
  if (!semSaida.isEmpty()) throw EXLSReadError(semSaida);
}

// A date format matters only when a date handler is set. Otherwise the cell leaves through
// OnNumberCell with its stored value, without the 1904 shift.
void TXLSRead::NumberCell(int col, int row, int xf, double value, bool isFormulaValue) {
  if (OnDateTimeCell && IsDateFormat(xf))
    OnDateTimeCell(*this, col, row, xf, date1904_ ? value + kDias1904 : value, isFormulaValue);
  else if (OnNumberCell) OnNumberCell(*this, col, row, xf, value, isFormulaValue);
}

// The two offsets point at the result's type byte and value byte, since the oldest layout keeps
// them at 7 and 9 and the later ones at 6 and 8. For type 0 FormulaString comes first in the
// condition, so it is called even with no string handler.
void TXLSRead::FormulaResult(const Bytes& b, int col, int row, int xf, int typeAt, int valueAt,
                             quint16 stringRecordId) {
  switch (b.U8(typeAt)) {
    case 0: {
      QString text;
      bool immediate;
      if (FormulaString(stringRecordId, text, immediate) && OnStringCell)
        OnStringCell(*this, col, row, xf, text, true);
      break;
    }
    case 1:
      if (OnBoolCell) OnBoolCell(*this, col, row, xf, b.U8(valueAt) != 0, true);
      break;
    case 2:
      if (OnStringCell) OnStringCell(*this, col, row, xf, ErrorText(b.U8(valueAt)), true);
      break;
    case 3:
      if (OnStringCell) OnStringCell(*this, col, row, xf, QString(), true);
      break;
    default:
      break;
  }
}

// The format's own index is stored in the mask, because its position in the list need not match
// it: Excel 5 and later records bring their index, the older ones take the position. Entries past
// the cap are dropped without an error.
void TXLSRead::AddFormat(int index, const QString& text) {
  auto mask = std::make_unique<TExcelMask>();
  mask->Parse(text);
  mask->FormatIndex = index;
  if (static_cast<qsizetype>(formats_.size()) < kMaxListEntries) formats_.push_back(std::move(mask));
}

// True ends the pass. With no handler only the first sheet is read: of three sheets, number 0 is
// read, number 1 jumps to the position of number 2, and number 2 finds no next sheet and returns
// true.
bool TXLSRead::SheetStart() {
  ++sheetNumber_;
  bool readIt = sheetNumber_ == 0;
  if (OnSheet) {
    if (static_cast<size_t>(sheetNumber_) >= sheets_.size()) RaiseListIndexError(sheetNumber_);
    OnSheet(*this, sheets_[static_cast<size_t>(sheetNumber_)].Name, sheetNumber_, readIt);
  }
  if (readIt) return false;
  const size_t next = static_cast<size_t>(sheetNumber_) + 1;
  if (next >= sheets_.size()) return true;  // the last sheet: the pass ends
  // Sheets lie one after the other: a move back would read records again.
  const qint64 target = sheets_[next].Position;
  if (target < pos_) throw EXLSReadError(QString::fromLatin1(kDamaged));
  pos_ = target;
  return false;
}

bool TXLSRead::HandleRecord(const Record& r, const Bytes& b, SharedStrings& sst) {
  // These offsets fit the cell records from BIFF3 on. The BIFF2 records below take their column
  // from a single byte and pass -1 as the format; records that are no cells ignore the three
  // values.
  const int row = b.U16(0);
  const int col = b.U16(2);
  const int xf = b.U16(4);

  // The low byte is the same in the BOF ids of all versions (0x0009, 0x0209, 0x0409, 0x0809), so
  // one test catches them.
  if ((r.id & 0xFF) == 0x09) {  // BOF
    const quint16 version = b.U16(0);
    if (version == 0x0500) {
      version_ = 5;
      maxRecordSize_ = kMaxRecord;
    } else if (version == 0x0600) {
      version_ = 6;
      maxRecordSize_ = kMaxRecordBiff8;
    } else if (version < 0x0500) {
      throw EXLSReadError(QStringLiteral("File is not a Excel 95/97 Workbook"));
    }
    const quint16 type = b.U16(2);
    // The workbook globals are no sheet: the sheet number stays at -1 while their records are
    // read.
    if (type == 0x0005) {
      globalsVersion_ = version_;
      return false;
    }
    if (type == 0x0010) return SheetStart();
    // Charts, macro and module sheets: their records are passed over up to
    // the next BOF, which is then read as usual.
    for (;;) {
      // Kept from before the header, so that the BOF found can be handed back unread to the loop
      // in Read. A stream that ends first ends the pass.
      const qint64 at = pos_;
      Record next;
      if (!ReadHeader(next)) return true;
      if ((next.id & 0xFF) == 0x09) {
        pos_ = at;
        return false;
      }
      pos_ = next.End();
    }
  }

  switch (r.id) {
    case kEof:
      // The end of the globals also arrives here, with sheet number -1, and must not stop the
      // pass; just the end of the last listed sheet does.
      return sheetNumber_ >= 0 && static_cast<size_t>(sheetNumber_) + 1 >= sheets_.size();
    case kBoundSheet:
      if (static_cast<qsizetype>(sheets_.size()) < kMaxListEntries)
        sheets_.push_back({Biff8() ? DecodeString(b, 7, b.U8(6)) : ByteText(b, 7, b.U8(6)),
                           static_cast<qint64>(b.U32(0))});
      return false;
    case kSst:
      sst = ReadSST(r);
      return false;
    case kXF:
    case kXF3:
    case kXF4:
      if (static_cast<qsizetype>(xfFormats_.size()) < kMaxListEntries)
        xfFormats_.push_back(r.id == kXF ? b.U16(2) : b.U8(1));
      return false;
    case kFormat:
      // BIFF8 counts the characters in two bytes and its text starts at 4; before it the count is
      // one byte and the text starts at 3.
      if (Biff8()) AddFormat(b.U16(0), DecodeString(b, 4, b.U16(2)));
      else AddFormat(b.U16(0), ByteText(b, 3, b.U8(2)));
      return false;
    case kFormat23:
      // These records carry no index, so the count of formats read so far serves as one.
      AddFormat(static_cast<int>(formats_.size()), AnsiText(b, 1, b.U8(0)));
      return false;
    case kName:
    case kName34:
      if (names_.size() < kMaxListEntries) {
        names_.append(version_ >= 4 ? DecodeString(b, 14, b.U8(3)) : ByteText(b, 6, b.U8(3)));
        nameOptions_.push_back(b.U16(0));
      }
      return false;
    case kExternName:
    case kExternName34:
      if (externNames_.size() < kMaxListEntries)
        externNames_.append(version_ >= 4 ? DecodeString(b, 7, b.U8(6)) : ByteText(b, 3, b.U8(2)));
      return false;
    case kFilePass:
      throw EEncrypted();

    case kInteger2:
      if (OnNumberCell) OnNumberCell(*this, b.U8(2), row, -1, b.U16(7), false);
      return false;
    case kNumber2:
      if (OnNumberCell) OnNumberCell(*this, b.U8(2), row, -1, b.F64(7), false);
      return false;
    case kLabel2:
      if (OnStringCell) OnStringCell(*this, b.U8(2), row, -1, AnsiText(b, 8, b.U8(7)), false);
      return false;

    case kFormula:
    case kFormula3:
    case kFormula4: {
      if (r.id == kFormula && version_ == 1) {
        const int col2 = b.U8(2);
        if (OnFormulaCell) {
          // fromRawData wraps the record's bytes without copying them, so the array is good only
          // while b's memory lives.
          const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(b.p), b.n);
          OnFormulaCell(*this, col2, row, FormulaToText(data, 17, b.U8(16), 0, 0));
        }
        if (b.U8(13) == 0xFF) FormulaResult(b, col2, row, -1, 7, 9, kString2);
        else if (OnNumberCell) OnNumberCell(*this, col2, row, -1, b.F64(7), true);
        return false;
      }
      // Record 6 (BIFF5, BIFF8) keeps 4 more bytes before its tokens than
      // records 518 and 1030 (BIFF3, BIFF4).
      const bool record6 = r.id == kFormula;
      const int lengthAt = record6 ? 20 : 16;
      // A first token of 0x01 at byte 22 refers to a formula kept in another record. For a shared
      // formula the kShrFmla branch reports the text of each cell in its range.
      if (OnFormulaCell && !(record6 && b.U8(22) == 0x01)) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(b.p), b.n);
        OnFormulaCell(*this, col, row, FormulaToText(data, lengthAt + 2, b.U16(lengthAt), 0, 0));
      }
      // The eight result bytes at 6 hold a double unless their end is marked with 0xFF; then byte
      // 6 is a type and byte 8 its value.
      const bool other = record6 ? b.U16(12) == 0xFFFF : b.U8(12) == 0xFF;
      if (other) FormulaResult(b, col, row, xf, 6, 8, kString);
      else NumberCell(col, row, xf, b.F64(6), true);
      return false;
    }
    case kShrFmla:
    case kShrFmla34: {
      if (!OnFormulaCell) return false;
      const int row1 = b.U16(0), row2 = b.U16(2), col1 = b.U8(4), col2 = b.U8(5);
      const int length = b.U16(8);
      if (row2 < row1 || col2 < col1) return false;
      // Counted in 64 bits, as the product with the length can pass 32. Three columns over ten
      // rows with 19 token bytes weigh 30 * 20 = 600. The added 1 keeps an empty formula over a
      // huge range from weighing nothing.
      const qint64 cells = static_cast<qint64>(row2 - row1 + 1) * (col2 - col1 + 1);
      if (cells * (length + 1) > kMaxSharedFormulaWork) throw EXLSReadError(QString::fromLatin1(kDamaged));
      const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(b.p), b.n);
      for (int rr = row1; rr <= row2; ++rr)
        for (int cc = col1; cc <= col2; ++cc) OnFormulaCell(*this, cc, rr, FormulaToText(data, 10, length, rr, cc));
      return false;
    }
    case kNumber:
      NumberCell(col, row, xf, b.F64(6), false);
      return false;
    case kRK:
    case kRK3:
      NumberCell(col, row, xf, DecodeRK(b.U32(6)), false);
      return false;
    case kMulRK:
      if (OnNumberCell) {
        // Six bytes are row, first column and last column; each cell takes six more. A record of
        // 24 bytes holds three cells, with formats at 4, 10 and 16 and values at 6, 12 and 18.
        const int count = (b.n - 6) / 6;
        for (int i = 0; i < count; ++i) NumberCell(col + i, row, b.U16(4 + 6 * i), DecodeRK(b.U32(6 + 6 * i)), false);
      }
      return false;
    case kLabel:
      if (OnStringCell) OnStringCell(*this, col, row, xf, DecodeString(b, 8, b.U16(6)), false);
      return false;
    case kLabelSst: {
      const quint32 index = b.U32(6);
      // The string table has to come before the cells that use it; without it each index is out of
      // range.
      if (index >= static_cast<quint32>(sst.strings.size())) RaiseListIndexError(index);
      const QString& text = sst.strings.at(static_cast<qsizetype>(index));
      const auto runs = sst.runs.constFind(static_cast<int>(index));
      if (runs != sst.runs.constEnd() && OnRichCell) OnRichCell(*this, col, row, xf, text, *runs);
      else if (OnStringCell) OnStringCell(*this, col, row, xf, text, false);
      return false;
    }
    case kRString: {
      int used = 0;
      const QString text = DecodeString(b, 8, b.U16(6), &used);
      if (OnRichCell) {
        // The runs follow the text at once: with 5 bytes used the count is at 13 and the first run
        // at 14 and 15.
        const qint64 at = 8 + used;
        const int count = b.U8(at);
        TFormatRuns runs;
        runs.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) runs.push_back(TFormatRun{b.U8(at + 1 + 2 * k), b.U8(at + 2 + 2 * k)});
        OnRichCell(*this, col, row, xf, text, runs);
      } else if (OnStringCell) {
        OnStringCell(*this, col, row, xf, text, false);
      }
      return false;
    }
    case kBlank:
      if (OnBlankCell) OnBlankCell(*this, col, row, xf);
      return false;
    case kMulBlank:
      if (OnBlankCell) {
        // Two bytes per cell after the same six: 12 bytes give three blanks, with formats at 4, 6
        // and 8.
        const int count = (b.n - 6) / 2;
        for (int i = 0; i < count; ++i) OnBlankCell(*this, col + i, row, b.U16(4 + 2 * i));
      }
      return false;
    case kBoolErr:
      // Byte 7 says whether byte 6 is a truth value (0) or an error code.
      if (b.U8(7) == 0) {
        if (OnBoolCell) OnBoolCell(*this, col, row, xf, b.U8(6) != 0, false);
      } else if (OnStringCell) {
        OnStringCell(*this, col, row, xf, ErrorText(b.U8(6)), false);
      }
      return false;
    case kColInfo:
      if (OnCol) OnCol(*this, b.U16(0), b.U16(2), b.U16(6), b.U16(4));
      return false;
    case kRow:
      if (OnRow) {
        // Format and height become -1 when the row has none of its own. The record's last column
        // is one past the end, hence the minus 1 in the event.
        const int format = (b.U16(12) & 0x80) ? (b.U16(14) & 0x0FFF) : -1;
        const int height = (b.U16(6) & 0x8000) ? -1 : b.U16(6);
        OnRow(*this, row, b.U16(2), b.U16(4) - 1, format, height);
      }
      return false;
    // Known records without an event of their own; listed here so that they do not reach
    // OnUnhandled.
    case kFont:
    case kFont34:
    case kPalette:
    case kDimensions:
    case kDimensions2:
    case kExternSheet:
    case kSupBook:
      return false;
    case kCodePage:
      // Texts of an Excel 95 workbook are read by it; the record still
      // goes to OnUnhandled, having no event of its own.
      codePage_ = b.U16(0);
      [[fallthrough]];
    case kDate1904:
      // Dates of a workbook counted from 1904 leave in the 1900 system.
      if (r.id == kDate1904) {
        // 0 (1900) or 1 (1904); any other value is a damaged record.
        if (b.U16(0) > 1) throw EXLSReadError(QString::fromLatin1(kDamaged));
        // NumberCell applies this from now on, so the record has to come before the date cells.
        date1904_ = b.U16(0) != 0;
      }
      [[fallthrough]];
    default:
      if (OnUnhandled) {
        const QByteArray data = b.n > 0 ? QByteArray(reinterpret_cast<const char*>(b.p), b.n) : QByteArray();
        OnUnhandled(*this, r.id, r.length, data);
      }
      return false;
  }
}

}  // namespace xlsread

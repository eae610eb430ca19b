/*
 * Keeps the comments and validations of a sheet and turns validation and hyperlink record bodies
 * into model values. A comment asked for at an empty cell is held as the single pending one; its
 * setters call back into the list, which then takes it over. The two record readers walk the body
 * front to back with a TBodyReader, so an optional field has to be consumed even when its value is
 * dropped. RunNotation writes a font in the text form that a comment's formatting uses.
 */
#include "platform/xls/XLSExtras.h"

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSFormulas.h"
#include "platform/xls/XLSModel.h"
#include "platform/Erros.h"

namespace xls {

// ---------------------------------------------------------------------------
// Comments

TCellComment::TCellComment(TCellComments* owner, quint16 row, quint16 col, int width, int height)
    : owner_(owner), row_(row), col_(col), width_(static_cast<quint16>(width)), height_(static_cast<quint16>(height)) {}

QByteArray TCellComment::Key() const { return TCell::CellKey(row_, col_); }

// Does nothing for a comment already listed, so the setters can call it on each change without
// adding the comment twice.
void TCellComment::Enter() {
  if (!inList_) owner_->Enter(this);
}

// An empty text leaves a pending comment pending, and clearing the text of a listed comment does
// not take it out of the list.
void TCellComment::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  if (!text.isEmpty()) Enter();
}

void TCellComment::SetAuthor(const QString& author) {
  if (author == author_) return;
  author_ = author;
  if (!author.isEmpty()) Enter();
}

void TCellComment::SetFormatting(const QString& formatting) {
  if (formatting == formatting_) return;
  formatting_ = formatting;
  if (!formatting.isEmpty()) Enter();
}

// Unlike the text setters this does not test for an unchanged value: even writing the default
// width puts a pending comment into the list.
void TCellComment::SetWidth(quint16 pixels) {
  width_ = pixels;
  Enter();
}

void TCellComment::SetHeight(quint16 pixels) {
  height_ = pixels;
  Enter();
}

// The list gets its keys from the items through the callback, so row and column must stay fixed
// once a comment is entered. With default columns of 80 and rows of 22 pixels a new comment is 2 *
// 80 = 160 wide and 5 * 22 - 10 = 100 high.
TCellComments::TCellComments(const TDisplayMetrics& metrics)
    : list_(0x3FFF, [](void* item, QByteArray& key) { key = static_cast<TCellComment*>(item)->Key(); }),
      defaultWidth_(2 * metrics.DefaultColumnWidth),
      defaultHeight_(5 * metrics.DefaultRowHeight - 10) {}

// The list holds plain pointers, so its comments are deleted here; one still pending belongs to
// pending_.
TCellComments::~TCellComments() {
  for (int i = 0; i < list_.Count(); ++i) delete static_cast<TCellComment*>(list_.GetItem(i));
}

TCellComment* TCellComments::Comment(int row, int col) {
  // Tested before the casts to 16 bits, where row 65536 would wrap to 0.
  if (row < 0 || row > 65535 || col < 0 || col > 255) throw EXLSError(5);
  const auto r = static_cast<quint16>(row), c = static_cast<quint16>(col);
  if (auto* listed = static_cast<TCellComment*>(list_.Find(TCell::CellKey(r, c)))) return listed;
  // This destroys an earlier comment that is still pending, so a pointer got for an empty cell
  // must not be kept across another such call, even one for the same cell.
  pending_ = std::make_unique<TCellComment>(this, r, c, defaultWidth_, defaultHeight_);
  return pending_.get();
}

TCellComment* TCellComments::GetItem(int i) const { return static_cast<TCellComment*>(list_.GetItem(i)); }

void TCellComments::Enter(TCellComment* comment) {
  // Ownership moves from pending_ to the list; without the release, the next pending comment would
  // delete a listed one.
  if (pending_.get() == comment) pending_.release();
  list_.Add(comment);
  comment->inList_ = true;
}

// ---------------------------------------------------------------------------
// Validations

TCellValidation* TCellValidations::GetItem(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  return items_[static_cast<size_t>(i)].get();
}

// Each validation is allocated on its own, so returned pointers stay valid while the vector grows.
TCellValidation* TCellValidations::Add() {
  items_.push_back(std::make_unique<TCellValidation>());
  return items_.back().get();
}

void ReadValidation(const QByteArray& body, TCellValidation& v, TPtgParser& parser, bool strict, int sheetIndex,
                    quint32 codePage) {
  TBodyReader r(body);
  const quint32 flags = r.Long();
  // The table leaves out 4, which is kept for the explicit list: file value 4 becomes 5 (date),
  // while a list with bit 0x80 moves from 3 to 4.
  static const quint8 kKinds[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  v.Kind = kKinds[flags & 7];
  if (v.Kind == 3 && (flags & 0x80)) v.Kind = 4;
  const quint8 style = (flags >> 4) & 3;
  v.ErrorStyle = style == 3 ? 0 : style;
  v.Operator = static_cast<quint8>(((flags >> 20) & 7) + 1);
  v.IgnoreBlank = flags & 0x100;
  v.ShowDropDown = !(flags & 0x200);
  v.ShowInputMessage = flags & 0x40000;
  v.ShowErrorMessage = flags & 0x80000;

  // Reads a character count, a flag byte whose low bit means two bytes per character, and the
  // characters. A zero count returns before the flag byte is read, and a single narrow NUL counts
  // as no text.
  auto text = [&r, codePage]() {
    const quint16 count = r.Word();
    if (count == 0) return QString();
    const bool wide = r.Byte() & 1;
    const QByteArray raw = r.CharBytes(count, wide);
    if (!wide && raw == QByteArray(1, '\0')) return QString();
    return wide ? BytesToWide(raw) : AnsiToWide(raw, codePage);
  };
  v.PromptTitle = text();
  v.ErrorTitle = text();
  v.PromptText = text();
  v.ErrorText = text();

  // The formulas precede the ranges in the record but are converted after them, because the parser
  // is given the first range's top left cell as the base.
  QByteArray tokens[2];
  for (QByteArray& t : tokens) {
    const quint16 length = r.Word();
    r.Skip(2);
    if (length != 0) t = r.Bytes(length);
  }
  const quint16 ranges = r.Word();
  int baseRow = 0, baseCol = 0;
  for (int i = 0; i < ranges && r.Has(8); ++i) {
    const quint16 r1 = r.Word(), r2 = r.Word(), c1 = r.Word(), c2 = r.Word();
    if (i == 0) {
      baseRow = r1;
      baseCol = c1;
    }
    v.Ranges.AddRect(r1, r2, static_cast<quint8>(c1 & 0xFF), static_cast<quint8>(c2 & 0xFF));
  }

  QString* formulas[2] = {&v.Formula1, &v.Formula2};
  for (int i = 0; i < 2; ++i) {
    bool ok = false;
    try {
      // A nonzero result and an Exception end alike with ok false; strict then decides between
      // raising an error and storing an empty formula.
      ok = parser.TokensToText(sheetIndex, baseRow, baseCol, tokens[i], 0) == 0;
    } catch (const Exception& e) {
      RegistraIgnorado("data validation", kUnreadableFormula, e.Message());
      ok = false;
    }
    if (!ok && strict) throw EXLSError(13);
    *formulas[i] = ok ? parser.Result() : QString();
    // The list arrives as a quoted string constant: "Yes,No" with its quotes is stored as Yes,No.
    if (v.Kind == 4) {
      QString& f = *formulas[i];
      if (f.startsWith(QLatin1Char('"'))) f.remove(0, 1);
      if (f.endsWith(QLatin1Char('"'))) f.chop(1);
    }
  }
}

// ---------------------------------------------------------------------------
// Hyperlinks

namespace {
const QByteArray kFileMoniker = QByteArray::fromHex("0303000000000000c000000000000046");
const QByteArray kUrlMoniker = QByteArray::fromHex("e0c9ea79f9bace118c8200aa004ba90b");

QString CutAtNul(const QString& s) {
  const qsizetype at = s.indexOf(QChar(0));
  return at < 0 ? s : s.left(at);
}
}  // namespace

THyperlinkRecord ReadHyperlink(const QByteArray& body, quint32 codePage) {
  if (body.size() < 32) throw EXLSError(16);
  TBodyReader r(body);
  THyperlinkRecord h;
  h.Row1 = r.Word();
  h.Row2 = r.Word();
  h.Col1 = r.Word();
  h.Col2 = r.Word();
  r.Seek(28);
  const quint32 flags = r.Long();
  // Bit 0x100 takes precedence over bit 1. A 1 given here is provisional until the moniker tells a
  // web address from a file.
  h.Kind = (flags & 0x100) ? 3 : (flags & 1) ? 1 : 4;

  auto need = [&r](qint64 n) {
    if (!r.Has(n)) throw EXLSError(16);
  };
  // A character-counted UTF-16LE string.
  auto counted = [&]() {
    need(4);
    // Held in 64 bits, so doubling even the largest count, 4294967295, cannot overflow before the
    // length test.
    const qint64 n = r.Long();
    need(2 * n);
    return BytesToWide(r.Bytes(2 * n));
  };

  // These texts are read and dropped to bring the reader to the moniker or the location behind
  // them.
  if ((flags & 0x14) == 0x14) counted();  // display name
  if (flags & 0x80) counted();            // target frame
  if (h.Kind == 1) {
    need(16);
    const QByteArray moniker = r.Bytes(16);
    if (moniker == kFileMoniker)
      h.Kind = 2;
    else if (moniker != kUrlMoniker)
      throw EXLSError(16);
  }
  switch (h.Kind) {
    case 1: {
      need(4);
      const qint64 length = r.Long();
      need(length);
      h.Target = CutAtNul(BytesToWide(r.Bytes(length)));
      break;
    }
    case 2: {
      need(2);
      r.Skip(2);
      need(4);
      const qint64 count = r.Long();
      need(count);
      QByteArray path = r.Bytes(count);
      const qsizetype nul = path.indexOf('\0');
      if (nul >= 0) path.truncate(nul);
      const QString shortPath = AnsiToWide(path, codePage);
      need(24);
      r.Skip(24);
      need(4);
      const quint32 extended = r.Long();
      h.Target = shortPath;
      if (extended != 0) {
        need(4);
        const qint64 length = r.Long();
        need(2);
        r.Skip(2);
        need(length);
        const QString longPath = BytesToWide(r.Bytes(length));
        // A long path shorter than the 8-bit one leaves the 8-bit path in place.
        if (longPath.size() >= shortPath.size()) h.Target = longPath;
      }
      break;
    }
    case 3:
      h.Target = CutAtNul(counted());
      break;
    default:
      if (flags & 0x08) h.Target = CutAtNul(counted());
      break;
  }
  return h;
}

// ---------------------------------------------------------------------------

QString RunNotation(int first, int last, int fontIndex, const TVirtualFontTable& fonts, const TPalette& palette) {
  if (fontIndex < 0 || fontIndex >= fonts.Count()) return QString();
  const TFontRecord font = fonts.Get(fontIndex);
  QString attributes;
  QString style;
  if (font.Bold) style += QLatin1Char('b');
  if (font.Italic) style += QLatin1Char('i');
  if (font.Underline) style += QLatin1Char('u');
  if (!style.isEmpty()) attributes += QStringLiteral("style:") + style + QLatin1Char(';');
  // The six digits follow the palette's order with blue first, so pure red gives 0000FF.
  attributes += QStringLiteral("color:") +
                QString::number(palette.Color(font.Color) & 0xFFFFFF, 16).toUpper().rightJustified(6, QLatin1Char('0')) +
                QLatin1Char(';');
  attributes += QStringLiteral("size:") + QString::number(font.Size) + QLatin1Char(';');
  attributes += QStringLiteral("font:") + font.GetName() + QLatin1Char(';');
  if (font.Script == 1) attributes += QStringLiteral("script:super;");
  if (font.Script == 2) attributes += QStringLiteral("script:sub;");
  // The attributes go in last, so a %1 inside a font name is not taken for a placeholder. Bold red
  // Arial of size 10 gives "1-5(style:b;color:0000FF;size:10;font:Arial;);".
  return QStringLiteral("%1-%2(%3);").arg(first).arg(last).arg(attributes);
}

}  // namespace xls

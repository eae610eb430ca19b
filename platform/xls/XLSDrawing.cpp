/*
 * Collects pictures and shapes from a workbook's drawing records and places them on its sheets.
 * Walk steps through the nested drawing data, from which ReadDrawingGroup fills pictures_ and
 * ReadDrawing appends to shapes_. ReadObject and ReadTextObject complete the shape added last, so
 * the records must be fed in file order, while ReadNote looks its shape up by object id and sheet.
 * CleanShapes drops what cannot be shown, and ApplyTo turns anchors into pixels and creates the
 * images and comments.
 */
#include "platform/xls/XLSDrawing.h"

#include <cmath>
#include <functional>

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSExtras.h"
#include "platform/xls/XLSModel.h"
#include "platform/Erros.h"


namespace xls {

namespace {

[[noreturn]] void DrawingError() { throw EXLSError(15); }

// Walks the drawing records of data: containers are entered (their
// children follow their header), every other record is handed to handle
// and then passed by its length. Each step takes at least a header.
void Walk(const QByteArray& data,
          const std::function<void(quint16 type, quint16 instance, qint64 end, TBodyReader&)>& handle) {
  TBodyReader r(data);
  // A header takes 8 bytes; a shorter tail is ignored.
  while (r.Remaining() > 7) {
    const quint16 versionInstance = r.Word();
    const quint16 type = r.Word();
    const qint64 length = r.Long();
    // The length of a container is not used: going on right after its header makes its first child
    // the next record.
    if (type >= 0xF000 && type <= 0xF005) continue;
    const qint64 start = r.Position();
    // A length running past the data is cut to its end, which also ends the walk.
    const qint64 end = std::min<qint64>(start + length, r.Size());
    // The low 4 bits are dropped, so 0x04B2 gives instance 75.
    handle(type, static_cast<quint16>(versionInstance >> 4), end, r);
    r.Seek(end);
  }
}

// Halves to even, as the pixel geometry of shapes rounds.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// Every 0xF007 record adds an entry, even an empty one, because shapes refer to pictures by their
// place in this list.
void TMSOData::ReadDrawingGroup(const QByteArray& data) {
  Walk(data, [this](quint16 type, quint16 instance, qint64 end, TBodyReader& r) {
    if (type != 0xF007) return;
    r.Skip(20);
    const qint64 size = r.Long();
    r.Skip(9);
    const quint8 nameLength = r.Byte();
    r.Skip(2);
    if (nameLength != 0) r.Skip(2 * nameLength + 2);
    TMSOBLIP picture;
    picture.Type = instance & 0x0F;
    // Number of bytes standing between the entry's header and the picture data, by picture type;
    // they are skipped and taken off the size below.
    const int lead = (picture.Type == 2 || picture.Type == 3)                          ? 8
                     : (picture.Type == 5 || picture.Type == 6 || picture.Type == 7) ? 25
                                                                                       : 0;
    r.Skip(lead);
    picture.Empty = size == 0;
    if (!picture.Empty) {
      // Type 7 gets a 14-byte prefix and types 2 and 3 a 10-byte one that includes the type; other
      // pictures are stored without any.
      if (picture.Type == 7)
        picture.Data = QByteArray("\x42\x4D\x4B", 3) + QByteArray(11, '\0');
      else if (picture.Type == 2 || picture.Type == 3)
        picture.Data = QByteArray(8, '\xFF') + static_cast<char>(picture.Type) + '\xFF';
      // Bytes gives nothing when asked for too much, so the count is limited to what the record
      // holds and a cut-off picture keeps its beginning. A size of 100 with a lead of 25 asks for
      // 75.
      const qint64 length = std::clamp<qint64>(size - lead, 0, std::max<qint64>(end - r.Position(), 0));
      picture.Data += r.Bytes(length);
    }
    pictures_.push_back(std::move(picture));
  });
}

void TMSOData::ReadDrawing(const QByteArray& data, int sheet) {
  currentSheet_ = sheet;
  Walk(data, [this](quint16 type, quint16 instance, qint64 end, TBodyReader& r) {
    if (type == 0xF00A) {
      std::unique_ptr<TMSOShape> shape;
      // The instance decides the class. Other shapes are kept as Plain for now, so that the
      // records following them do not alter an earlier shape; CleanShapes removes them.
      if (instance == 202)
        shape = std::make_unique<TMSOShapeComment>();
      else if (instance == 75)
        shape = std::make_unique<TMSOShapeImage>();
      else
        shape = std::make_unique<TMSOShape>(TMSOShape::Plain);
      r.Long();  // shape id
      shape->Sheet = currentSheet_;
      shapes_.push_back(std::move(shape));
      shapeRead_ = true;
    } else if (type == 0xF00B) {
      // The instance is the number of properties, each 6 bytes: a 2-byte id and a 4-byte value.
      for (int i = 0; i < instance && end - r.Position() > 5; ++i) {
        const quint16 id = r.Word();
        const quint32 value = r.Long();
        // Matches property 260 only with bit 0x4000 set and 0x8000 clear, that is id 0x4104; its
        // value is the one-based picture number.
        if ((id & 0x3FFF) == 260 && (id & 0x4000) && !(id & 0x8000) && !shapes_.empty() &&
            shapes_.back()->kind == TMSOShape::Image)
          static_cast<TMSOShapeImage&>(*shapes_.back()).PictureIndex = value;
      }
    } else if (type == 0xF010) {
      // The anchor needs 18 bytes: 2 skipped and eight 2-byte values.
      if (r.Remaining() <= 17) DrawingError();
      r.Skip(2);
      std::array<quint16, 8> anchor{};
      for (quint16& v : anchor) v = r.Word();
      // An anchor met before any shape has been read belongs to none and is passed over.
      if (!shapeRead_) return;
      if (shapes_.empty()) DrawingError();
      shapes_.back()->Anchor = anchor;
    }
  });
}

void TMSOData::ReadObject(const QByteArray& data, int sheet) {
  TBodyReader r(data);
  while (r.Remaining() >= 4) {
    const quint16 type = r.Word();
    const quint16 length = r.Word();
    const qint64 start = r.Position();
    if (type == 0x15) {
      if (length < 4 || !r.Has(4)) DrawingError();
      const quint16 objectType = r.Word();
      const quint16 id = r.Word();
      // Only object types 25 and 8 give their id to the latest shape. The type is remembered
      // either way, since ReadTextObject acts on type 25 alone.
      if ((objectType == 25 || objectType == 8) && !shapes_.empty()) shapes_.back()->ObjectId = id;
      currentObjectType_ = objectType;
    }
    // Moves by the stated length, whatever was read above, so unknown parts are passed over.
    r.Seek(start + length);
  }
}

void TMSOData::ReadTextObject(const QByteArray& data, int sheet, int part, quint32 codePage) {
  if (currentObjectType_ != 25 || part == 0) return;
  if (shapes_.empty() || shapes_.back()->kind != TMSOShape::Comment) DrawingError();
  auto& shape = static_cast<TMSOShapeComment&>(*shapes_.back());
  // Part 1 is the text, led by a byte that tells 16-bit from 8-bit characters; later parts are the
  // formatting runs, kept raw until ApplyTo.
  if (part == 1) {
    TBodyReader r(data);
    const bool wide = r.Byte() != 0;
    const QByteArray text = r.Rest();
    shape.Text = wide ? BytesToWide(text) : AnsiToWide(text, codePage);
  } else {
    shape.Runs = data;
  }
}

void TMSOData::ReadNote(const QByteArray& data, int sheet, quint32 codePage) {
  // The five 2-byte fields before the author take 10 bytes.
  if (data.size() < 10) DrawingError();
  TBodyReader r(data);
  const quint16 row = r.Word();
  const quint16 col = r.Word();
  r.Skip(2);
  const quint16 id = r.Word();
  const quint16 length = r.Word();
  QString author;
  // With no author, the width byte is not read either.
  if (length != 0) {
    const bool wide = r.Byte() != 0;
    author = r.Chars(length, wide, codePage);
  }
  const int at = ShapeIndexOf(id, sheet);
  if (at < 0 || shapes_[static_cast<size_t>(at)]->kind != TMSOShape::Comment) DrawingError();
  auto& shape = static_cast<TMSOShapeComment&>(*shapes_[static_cast<size_t>(at)]);
  shape.Author = author;
  shape.Row = row;
  shape.Col = col;
}

int TMSOData::ShapeIndexOf(qint32 objectId, int sheet) const {
  for (size_t i = 0; i < shapes_.size(); ++i)
    if (shapes_[i]->ObjectId == objectId && shapes_[i]->Sheet == sheet) return static_cast<int>(i);
  return -1;
}

void TMSOData::CleanShapes() {
  // Going backwards keeps the indexes still to be visited valid after an erase.
  for (size_t i = shapes_.size(); i-- > 0;) {
    const TMSOShape& s = *shapes_[i];
    bool drop = s.ObjectId == -1 || s.kind == TMSOShape::Plain;
    if (!drop && s.kind == TMSOShape::Image) {
      const quint32 p = static_cast<const TMSOShapeImage&>(s).PictureIndex;
      // Picture numbers start at 1, so the range tests must come before p - 1 is used.
      drop = p < 1 || p > pictures_.size() || pictures_[p - 1].Empty;
    }
    if (drop) shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TMSOData::ApplyTo(TWorkbook& workbook, int* skipped) const {
  for (const auto& pointer : shapes_) {
    const TMSOShape& shape = *pointer;
    // The try is inside the loop so that an Exception costs one shape and the others are still
    // placed.
    try {
      if (shape.Sheet < 0 || shape.Sheet >= workbook.Sheets().Count()) DrawingError();
      TSheet& sheet = *workbook.Sheets().GetItem(shape.Sheet);
      // Sizes in pixels; a row or column the sheet does not list has the
      // default size, and a hidden one counts 0. Spans are summed over the
      // listed items only, so a far anchor costs no more than a near one.
      const TDisplayMetrics& metrics = workbook.Settings().Metrics;
      auto width = [&](int c) {
        if (c > 255) throw EXLSError(5);
        const TColumn* column = sheet.Columns().FindColumn(c);
        return column ? column->SizeInPixels() : metrics.DefaultColumnWidth;
      };
      auto height = [&](int r) {
        const TRow* row = sheet.Rows().FindRow(r);
        return row ? row->SizeInPixels() : metrics.DefaultRowHeight;
      };
      auto span = [](auto& items, int first, int last, int size) {
        // Takes the default size for the whole span, then corrects the listed items. With default
        // 64, columns 2 up to but not including 5 give 192; column 3 at 100 pixels adds 36, giving
        // 228.
        qint64 total = qint64(std::max(last - first, 0)) * size;
        for (int i = 0; i < items.Count(); ++i) {
          const auto* item = items.GetItem(i);
          if (item->Index() >= first && item->Index() < last) total += item->SizeInPixels() - size;
        }
        return static_cast<int>(total);
      };
      // Four pairs of index and offset: left column, top row, right column, bottom row. Offsets
      // are in 1/1024 of the column width or 1/256 of the row height, so 512 in a 64-pixel column
      // is 32 pixels.
      const auto& a = shape.Anchor;
      const int left = Round(a[1] * width(a[0]) / 1024.0);
      const int right = Round(a[5] * width(a[4]) / 1024.0);
      const int top = Round(a[3] * height(a[2]) / 256.0);
      const int bottom = Round(a[7] * height(a[6]) / 256.0);
      // The span runs from the left edge of the first column to that of the last, so the offsets
      // adjust it: left 32, right 16 and span 192 give 176.
      const int w = right - left + span(sheet.Columns(), a[0], a[4], metrics.DefaultColumnWidth);
      const int h = bottom - top + span(sheet.Rows(), a[2], a[6], metrics.DefaultRowHeight);

      if (shape.kind == TMSOShape::Image) {
        const quint32 p = static_cast<const TMSOShapeImage&>(shape).PictureIndex;
        if (p < 1 || p > pictures_.size()) DrawingError();
        const QByteArray& data = pictures_[p - 1].Data;
        TXLSImageAnchor anchor;
        anchor.Row = a[2];
        anchor.Col = a[0];
        anchor.OffsetX = left;
        anchor.OffsetY = top;
        anchor.Width = w;
        anchor.Height = h;
        sheet.Images().AddImage(data, 0, data.size(), anchor);
      } else if (shape.kind == TMSOShape::Comment) {
        const auto& note = static_cast<const TMSOShapeComment&>(shape);
        if (note.Row < 0 || note.Row > 65535 || note.Col < 0 || note.Col > 255) DrawingError();
        QString formatting;
        TBodyReader runs(note.Runs);
        struct Run {
          int first, font;
        };
        std::vector<Run> list;
        // Each run takes 8 bytes: first character, font number and 4 bytes passed over.
        while (runs.Remaining() >= 8) {
          const int first = runs.Word();
          int font = runs.Word();
          runs.Skip(4);
          // The XLS format leaves out font number 4, so 5 becomes 4 while 3 stays.
          if (font > 3) --font;
          list.push_back({first, font});
        }
        for (size_t i = 0; i < list.size(); ++i) {
          // A run ends where the next begins. Starts 0 and 4 in a 10-character text give the
          // ranges 1 to 4 and 5 to 11; a run starting where the next one does is empty and
          // skipped.
          const int end = i + 1 < list.size() ? list[i + 1].first : static_cast<int>(note.Text.size()) + 1;
          if (end - 1 >= list[i].first)
            formatting += RunNotation(list[i].first + 1, end, list[i].font, workbook.Fonts(), workbook.Palette());
        }
        TCellComment* comment = sheet.Comments().Comment(note.Row, note.Col);
        comment->SetText(note.Text);
        comment->SetAuthor(note.Author);
        comment->SetWidth(static_cast<quint16>(w));
        comment->SetHeight(static_cast<quint16>(h));
        comment->SetFormatting(formatting);
      }
    } catch (const Exception& e) {
      RegistraIgnorado("TMSOData::ApplyTo", "a damaged comment shape is skipped and counted", e.Message());
      if (skipped) ++*skipped;
    }
  }
}

}  // namespace xls

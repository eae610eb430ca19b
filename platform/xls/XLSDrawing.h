#pragma once
// Office drawing data of a workbook: the picture store of the
// MSODRAWINGGROUP records and the shapes of every sheet's MSODRAWING, OBJ,
// TXO and NOTE records. After the last record, picture shapes become
// pictures of their sheets and comment shapes become cell comments; charts,
// controls, text boxes and other drawing objects are dropped.
//
// Inconsistent data raises EXLSError 15 ("Invalid data. Error in drawing
// stream.").
#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace xls {

class TWorkbook;

struct TMSOBLIP {
  QByteArray Data;  // the picture's bytes, behind a file header for DIB and metafiles
  quint16 Type = 0;  // 2 EMF, 3 WMF, 5 JPEG, 6 PNG, 7 DIB
  bool Empty = false;
};

struct TMSOShape {
  enum Kind { Plain, Image, Comment };
  explicit TMSOShape(Kind kind) : kind(kind) {}
  virtual ~TMSOShape() = default;
  Kind kind;
  int Sheet = 0;
  // First column, its offset (1/1024 of the width), first row, its offset
  // (1/256 of the height), last column, its offset, last row, its offset.
  std::array<quint16, 8> Anchor{};
  qint32 ObjectId = -1;
};

struct TMSOShapeImage : TMSOShape {
  TMSOShapeImage() : TMSOShape(Image) {}
  quint32 PictureIndex = 0;  // 1-based into the picture store; 0 when none
};

struct TMSOShapeComment : TMSOShape {
  TMSOShapeComment() : TMSOShape(Comment) {}
  int Row = 0, Col = 0;
  QString Text, Author;
  QByteArray Runs;  // the raw formatting runs of the TXO record
};

class TMSOData {
 public:
  void ReadDrawingGroup(const QByteArray& data);
  void ReadDrawing(const QByteArray& data, int sheet);
  void ReadObject(const QByteArray& data, int sheet);
  void ReadTextObject(const QByteArray& data, int sheet, int part, quint32 codePage);
  void ReadNote(const QByteArray& data, int sheet, quint32 codePage);
  // Drops shapes without an object, of another kind, or whose picture is
  // missing or empty.
  void CleanShapes();
  // Turns the remaining shapes into pictures and comments of the workbook's
  // sheets. A shape that cannot be placed is skipped; skipped counts them.
  void ApplyTo(TWorkbook& workbook, int* skipped = nullptr) const;

  int PictureCount() const { return static_cast<int>(pictures_.size()); }
  const TMSOBLIP& Picture(int i) const { return pictures_.at(static_cast<size_t>(i)); }
  int ShapeCount() const { return static_cast<int>(shapes_.size()); }
  const TMSOShape& Shape(int i) const { return *shapes_.at(static_cast<size_t>(i)); }
  int ShapeIndexOf(qint32 objectId, int sheet) const;  // -1 when none

 private:
  std::vector<TMSOBLIP> pictures_;
  std::vector<std::unique_ptr<TMSOShape>> shapes_;
  int currentSheet_ = 0;
  int currentObjectType_ = -1;
  bool shapeRead_ = false;
};

}  // namespace xls

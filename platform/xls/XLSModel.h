#pragma once
// The in-memory model of a workbook: sheets with their cells, rows, columns,
// ranges, page setup and pictures. The workbook reader fills it; the
// exports build one and save it.
//
// Cells, rows and columns hold only the index of their cell-format record;
// every formatting change goes through the workbook's deduplicating tables.
//
// Looked-up items that are not part of the sheet yet ("pending" items) are
// owned by their collection and stay valid only until the next lookup of a
// missing position in the same collection: a caller changes such an item
// before looking up another one. A change lists the item in its sheet.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSExtras.h"
#include "platform/xls/XLSFormats.h"
#include "platform/xls/XLSNames.h"
#include "platform/xls/XLSNumberFormats.h"
#include "platform/xls/XLSText.h"
#include "platform/xls/XLSVariant.h"
#include "platform/Exception.h"

namespace xls {

// Errors of the model and the reader: a code and its fixed English message.
class EXLSError : public Exception {
 public:
  explicit EXLSError(quint8 code);
  // The message with its "%s" filled with the argument.
  EXLSError(quint8 code, const QString& argument);
  quint8 Code() const { return code_; }
  static QString MessageOf(quint8 code);

 private:
  EXLSError(quint8 code, QString message, int) : Exception(std::move(message)), code_(code) {}
  quint8 code_;
};

class TWorkbook;
class TSheet;
class TCustomXLSItems;
class TCells;

// Per-workbook settings: how 8-bit texts are read, the formula list
// separator, the screen metrics of widths and heights and the currency
// layout of display texts. Reading one workbook never changes another's.
struct TWorkbookSettings {
  quint32 CodePage = 0;  // 0: the system's ANSI code page
  QChar ListSeparator = QLatin1Char(';');
  TDisplayMetrics Metrics = TDisplayMetrics::Screen();
  TCurrencyLayout Currency;
  // The password the file format uses for workbooks encrypted without a
  // password of the user's; tried when the caller's password fails.
  QString DefaultOpenPassword = QStringLiteral("VelvetSweatshop");
};

// Common base of cells, rows and columns.
class TCustomXLSItem {
 public:
  TCustomXLSItem(TCustomXLSItems* collection, TWorkbook* workbook);
  virtual ~TCustomXLSItem() = default;
  TCustomXLSItem(const TCustomXLSItem&) = delete;
  TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

  bool Listed() const { return listed_; }
  int XFIndex() const { return xfIndex_; }
  virtual QByteArray Key() const = 0;

  // Formatting setters, in the order of their slots.
  virtual void SetFillColor(quint8 color);
  virtual void SetPatternColor(quint8 color);
  virtual void SetFillColorRGB(quint32 windowsColor);
  virtual void SetPatternColorRGB(quint32 windowsColor);
  virtual void SetFillPattern(quint8 pattern);
  virtual void SetHorizontalAlignment(quint8 value);
  virtual void SetVerticalAlignment(quint8 value);
  virtual void SetMerged(quint8 value);
  virtual void SetWrapText(quint8 value);
  virtual void SetRotation(quint8 value);
  virtual void SetIndent(quint8 value);
  virtual void SetLocked(quint8 value);
  virtual void SetBorderColor(int side, quint8 color);  // side 0 left, 1 right, 2 top, 3 bottom, 4 all
  virtual void SetBorderColorRGB(int side, quint32 windowsColor);
  virtual void SetBorderStyle(int side, quint8 style);
  virtual void SetFormatIndex(quint16 position);
  virtual void SetFontBold(quint8 value);
  virtual void SetFontItalic(quint8 value);
  virtual void SetFontUnderline(quint8 value);
  virtual void SetFontStrikeOut(quint8 value);
  virtual void SetFontUnderlineKind(quint8 value);
  virtual void SetFontScript(quint8 value);
  virtual void SetFontName(const QString& name);
  virtual void SetFontColor(quint8 color);
  virtual void SetFontColorRGB(quint32 windowsColor);
  virtual void SetFontSize(quint16 points);
  void SetFontIndex(quint16 index);

  quint16 FormatIndex() const { return XF().FormatIndex; }
  quint8 FillColor() const { return XF().FillColor; }
  quint8 PatternColor() const { return XF().PatternColor; }
  quint8 FillPattern() const { return XF().FillPattern; }
  quint8 HorizontalAlignment() const { return XF().HorizontalAlignment; }
  quint8 VerticalAlignment() const { return XF().VerticalAlignment; }
  quint8 WrapText() const { return XF().WrapText; }
  quint8 Rotation() const { return XF().Rotation; }
  quint8 Indent() const { return XF().Indent; }
  quint8 Merged() const { return XF().Merged; }
  quint8 Locked() const { return XF().Locked; }
  quint8 BorderColor(int side) const;
  quint8 BorderStyle(int side) const;
  quint16 FontIndex() const { return XF().FontIndex; }
  quint8 FontBold() const { return Font().Bold; }
  quint8 FontItalic() const { return Font().Italic; }
  quint8 FontUnderline() const { return Font().Underline; }
  quint8 FontStrikeOut() const { return Font().StrikeOut; }
  quint8 FontUnderlineKind() const { return Font().UnderlineKind; }
  quint8 FontScript() const { return Font().Script; }
  quint8 FontColor() const { return Font().Color; }
  quint16 FontSize() const { return Font().Size; }
  QString FontName() const { return Font().GetName(); }

  // The records this item shows (the defaults when its index is not in the table).
  TXFRecord XF() const;
  TFontRecord Font() const;

 protected:
  void Notify();
  // Loads the item's record, lets change alter it (false: nothing to do),
  // stores it and takes the resulting index. True when it changed.
  bool ChangeXF(const std::function<bool(TXFRecord&)>& change);
  bool ChangeFont(const std::function<bool(TFontRecord&)>& change);
  void SetBorder(int side, const std::function<void(TXFRecord&, size_t)>& change);

  TCustomXLSItems* collection_;
  TWorkbook* workbook_;
  int xfIndex_;

 private:
  friend class TCustomXLSItems;
  friend class TCells;
  bool listed_ = false;
};

class TCell : public TCustomXLSItem {
 public:
  TCell(TCells* cells, TWorkbook* workbook, quint16 row, quint16 col);

  quint16 Row() const { return row_; }
  quint16 Col() const { return col_; }
  QByteArray Key() const override { return CellKey(row_, col_); }
  static QByteArray CellKey(quint16 row, quint16 col);

  const TXLSVariant& Value() const { return value_; }
  void SetValue(const TXLSVariant& value);
  const QByteArray& Properties() const { return properties_; }

  QString GetFormula() const;
  void SetFormula(const QString& formula);
  QString GetHyperlink() const;
  void SetHyperlink(const QString& address);
  quint8 GetHyperlinkKind() const;
  void SetHyperlinkKind(quint8 kind);
  void SetXFIndex(int index);
  QString GetDisplayText() const;
  void Delete();  // frees the cell when it is listed

 private:
  quint16 row_, col_;
  TXLSVariant value_;
  QByteArray properties_;
};

class TCustomRowCol : public TCustomXLSItem {
 public:
  TCustomRowCol(TCustomXLSItems* collection, TWorkbook* workbook, quint16 index);

  quint16 Index() const { return index_; }
  QByteArray Key() const override;
  quint8 OutlineLevel() const { return outlineLevel_; }
  double Size() const { return size_; }
  int Pixels() const { return pixels_; }
  bool Hidden() const { return hidden_ != 0; }
  bool Custom() const { return custom_ != 0; }
  bool CustomSize() const { return customSize_ != 0; }
  int SizeInPixels() const { return hidden_ ? 0 : pixels_; }
  void Hide(bool flag);
  void RaiseOutlineLevel();
  // Applies a cell-format record of the table directly (the reader's ROW
  // and COLINFO records).
  void SetXFIndex(int index);

  // Format changes of a row or column reach every listed cell in it.
  void SetFillColor(quint8 v) override;
  void SetPatternColor(quint8 v) override;
  void SetFillPattern(quint8 v) override;
  void SetHorizontalAlignment(quint8 v) override;
  void SetVerticalAlignment(quint8 v) override;
  void SetWrapText(quint8 v) override;
  void SetRotation(quint8 v) override;
  void SetIndent(quint8 v) override;
  void SetBorderColor(int side, quint8 v) override;
  void SetBorderStyle(int side, quint8 v) override;
  void SetFormatIndex(quint16 v) override;
  void SetFontBold(quint8 v) override;
  void SetFontItalic(quint8 v) override;
  void SetFontUnderline(quint8 v) override;
  void SetFontStrikeOut(quint8 v) override;
  void SetFontUnderlineKind(quint8 v) override;
  void SetFontScript(quint8 v) override;
  void SetFontName(const QString& v) override;
  void SetFontColor(quint8 v) override;
  void SetFontSize(quint16 v) override;

 protected:
  virtual bool Contains(const TCell& cell) const = 0;
  void ForEachCell(const std::function<void(TCell&)>& apply);
  void SetSize(double size, int pixels);

  quint8 outlineLevel_ = 0;
  double size_ = 0;
  int pixels_ = 0;
  quint8 hidden_ = 0;
  quint16 index_;
  quint8 custom_ = 0;
  quint8 customSize_ = 0;
};

class TRow : public TCustomRowCol {
 public:
  TRow(TCustomXLSItems* rows, TWorkbook* workbook, quint16 index);
  double Height() const { return size_; }
  void SetHeight(double points);
  void ClearCustomHeight() { customSize_ = 0; }

 protected:
  bool Contains(const TCell& cell) const override { return cell.Row() == index_; }
};

class TColumn : public TCustomRowCol {
 public:
  TColumn(TCustomXLSItems* columns, TWorkbook* workbook, quint16 index);
  double Width() const { return size_; }
  void SetWidth(double characters);

 protected:
  bool Contains(const TCell& cell) const override { return cell.Col() == index_; }
};

// Base of the cell, row and column collections: the items listed in the
// sheet, in the order of listing, and the one pending item a lookup handed
// out last.
class TCustomXLSItems {
 public:
  TCustomXLSItems(TSheet* sheet, TWorkbook* workbook);
  virtual ~TCustomXLSItems();
  TCustomXLSItems(const TCustomXLSItems&) = delete;
  TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

  TSheet* Sheet() const { return sheet_; }
  virtual void Changed(TCustomXLSItem* item);
  virtual void GetKey(TCustomXLSItem* item, QByteArray& key) { key = item->Key(); }
  virtual int IndexOf(TCustomXLSItem* item);
  int Count() const { return static_cast<int>(list_.size()); }

 protected:
  TCustomXLSItem* ItemAt(int i) const;
  TCustomXLSItem* MakePending(std::unique_ptr<TCustomXLSItem> item);
  void DeleteItem(TCustomXLSItem* item);
  // The lookup index of the listed items, kept by each collection.
  virtual void IndexAdd(TCustomXLSItem* item) = 0;
  virtual void IndexRemove(TCustomXLSItem* item) = 0;
  // Frees an item that is no longer listed.
  virtual void Free(TCustomXLSItem* item) { delete item; }
  // Frees every item; the destructor of each collection calls it, while the
  // collection's own Free is still the one that runs.
  void FreeAll();

  TSheet* sheet_;
  TWorkbook* workbook_;
  bool updating_ = false;
  std::unique_ptr<TCustomXLSItem> pending_;
  std::vector<TCustomXLSItem*> list_;
};

// Rows and columns: looked up by their number.
class TCustomRowColItems : public TCustomXLSItems {
 public:
  using TCustomXLSItems::TCustomXLSItems;
  ~TCustomRowColItems() override { FreeAll(); }

 protected:
  TCustomXLSItem* FindAt(int index) const;
  void IndexAdd(TCustomXLSItem* item) override;
  void IndexRemove(TCustomXLSItem* item) override;

 private:
  std::vector<TCustomXLSItem*> byIndex_;
};

class TCells : public TCustomXLSItems {
 public:
  TCells(TSheet* sheet, TWorkbook* workbook);
  ~TCells() override;
  TCell* GetCell(int row, int col);  // column 256 or more: EXLSError 5
  TCell* FindCell(int row, int col);
  TCell* GetItem(int i) const { return static_cast<TCell*>(ItemAt(i)); }
  void DeleteCell(TCell* cell);
  void Changed(TCustomXLSItem* item) override;

 protected:
  void IndexAdd(TCustomXLSItem* item) override;
  void IndexRemove(TCustomXLSItem* item) override;
  void Free(TCustomXLSItem* item) override;

 private:
  void ApplyRowColumnFormat(TCell& cell);
  TCell* NewCell(quint16 row, quint16 col);

  // Cells live in arrays of kChunk cells that never move, so that a cell
  // costs no allocation of its own; a freed place is used again.
  static constexpr int kChunk = 256;
  struct Chunk;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  int usedInLastChunk_ = kChunk;
  std::vector<TCell*> freePlaces_;
  TCell* pendingCell_ = nullptr;
  // The listed cells of every 32 rows, ordered by row and column: a
  // lookup is a search in one block, with no node of its own per cell.
  static constexpr int kBlockRows = 32;
  std::vector<std::vector<TCell*>> blocks_;
};

class TRows : public TCustomRowColItems {
 public:
  using TCustomRowColItems::TCustomRowColItems;
  TRow* GetRow(int index);
  TRow* FindRow(int index);
  TRow* GetItem(int i) const { return static_cast<TRow*>(ItemAt(i)); }
};

class TColumns : public TCustomRowColItems {
 public:
  using TCustomRowColItems::TCustomRowColItems;
  TColumn* GetColumn(int index);
  TColumn* FindColumn(int index);
  TColumn* GetItem(int i) const { return static_cast<TColumn*>(ItemAt(i)); }
};

class TRange : public TRangeRects {
 public:
  explicit TRange(TSheet* sheet) : sheet_(sheet) {}
  TSheet* Sheet() const { return sheet_; }
  const QString& Name() const { return name_; }
  void SetName(const QString& name);  // a blank in the name: EXLSError 11
  bool IsMerged() const { return merged_; }
  void Merge();

 private:
  TSheet* sheet_;
  QString name_;
  bool merged_ = false;
};

class TRanges {
 public:
  explicit TRanges(TSheet* sheet) : sheet_(sheet) {}
  TRange* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TRange* GetItem(int i) const;

 private:
  TSheet* sheet_;
  std::vector<std::unique_ptr<TRange>> items_;
};

struct TPageSetup {
  explicit TPageSetup(TSheet* sheet) : PrintArea(sheet) {}
  quint8 PaperSize = 0;
  bool UseScale = true;
  quint16 ScalePercent = 100;
  qint16 FirstPageNumber = -1;
  quint16 FitPagesWide = 1;
  quint16 FitPagesTall = 1;
  bool OverThenDown = false;
  bool Portrait = true;
  double HeaderMargin = 0.5, FooterMargin = 0.5;
  double TopMargin = 1.0, BottomMargin = 1.0, LeftMargin = 0.8, RightMargin = 0.8;
  bool BlackAndWhite = false, Draft = false, PrintGridLines = false, PrintHeadings = false;
  bool CenterHorizontally = false, CenterVertically = false;
  QString HeaderCenter, HeaderRight, HeaderLeft, FooterCenter, FooterRight, FooterLeft;
  bool SummaryRowsBelow = false, SummaryColumnsRight = false;
  TRange PrintArea;
  int TitleRowFirst = -1, TitleRowLast = -1, TitleColumnFirst = -1, TitleColumnLast = -1;
};

struct TXLSImageAnchor {
  int Row = 0, Col = 0;
  int OffsetX = 0, OffsetY = 0;
  int Width = 0, Height = 0;
};

struct TXLSImage {
  TEasyStream Data;
  TXLSImageAnchor Anchor;
};

class TXLSImages {
 public:
  // Copies count bytes of source from position (as many as it holds).
  void AddImage(const QByteArray& source, qint64 position, qint64 count, const TXLSImageAnchor& anchor);
  int Count() const { return static_cast<int>(items_.size()); }
  const TXLSImage& GetItem(int i) const;

 private:
  std::vector<std::unique_ptr<TXLSImage>> items_;
};

class TSheet {
 public:
  TSheet(TWorkbook* workbook, int index);
  TWorkbook* Workbook() const { return workbook_; }
  const QString& Name() const { return name_; }
  void SetName(const QString& name);
  int Index() const { return index_; }

  TCells& Cells() { return cells_; }
  TRows& Rows() { return rows_; }
  TColumns& Columns() { return columns_; }
  TRanges& Ranges() { return ranges_; }
  TPageSetup& PageSetup() { return pageSetup_; }
  TXLSImages& Images() { return images_; }
  TCellCoords& CellCoords() { return cellCoords_; }
  TCellComments& Comments() { return comments_; }
  TCellValidations& Validations() { return validations_; }

  void GroupRows(int first, int last);
  void GroupColumns(int first, int last);
  bool UsedRange(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const;

  bool Visible = true;
  bool ShowGridLines = true;
  bool RightToLeft = false;
  bool ShowRowColHeaders = true;
  bool ShowZeros = true;
  quint16 FrozenRows = 0;
  quint8 FrozenColumns = 0;
  int Zoom = 100;
  bool PageBreakPreview = false;
  quint16 PasswordHash = 0;
  quint16 ProtectionOptions = 0x4400;

 private:
  friend class TSheets;
  TWorkbook* workbook_;
  QString name_;
  int index_;
  TCells cells_;
  TRows rows_;
  TColumns columns_;
  TRanges ranges_;
  TPageSetup pageSetup_;
  TXLSImages images_;
  TCellCoords cellCoords_;
  TCellComments comments_;
  TCellValidations validations_;
};

class TSheets {
 public:
  explicit TSheets(TWorkbook* workbook) : workbook_(workbook) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TSheet* GetItem(int index) const;  // "List index (i) out of bounds !"
  TSheet* FindByName(const QString& name) const;
  int CheckName(const QString& name) const;  // 0, or the error code 6 or 7
  int Add(const QString& name);

 private:
  TWorkbook* workbook_;
  std::vector<std::unique_ptr<TSheet>> items_;
};

class TWorkbook {
 public:
  explicit TWorkbook(int sheetCount = 1, const TWorkbookSettings& settings = {});
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  void Clear();
  TSheets& Sheets() { return *sheets_; }
  const TSheets& Sheets() const { return *sheets_; }
  TSheet* SheetByName(const QString& name) const { return sheets_->FindByName(name); }

  TFormatStrings& FormatStrings() { return *formatStrings_; }
  TVirtualFontTable& Fonts() { return *fonts_; }
  TVirtualXFTable& CellFormats() { return *cellFormats_; }
  TPalette& Palette() { return palette_; }
  const TPalette& Palette() const { return palette_; }
  // External links and defined names, filled by the reader.
  TXLSLinkTable& LinkTable() { return linkTable_; }
  const TXLSLinkTable& LinkTable() const { return linkTable_; }

  TWorkbookSettings& Settings() { return settings_; }
  const TWorkbookSettings& Settings() const { return settings_; }

  // 0 built by code, 1 being read, 2 read.
  quint8 State = 0;
  quint16 PasswordHash = 0;

 private:
  friend class TCustomXLSItem;
  TWorkbookSettings settings_;
  TPalette palette_;
  TXLSLinkTable linkTable_;
  std::unique_ptr<TFormatStrings> formatStrings_;
  std::unique_ptr<TVirtualFontTable> fonts_;
  std::unique_ptr<TVirtualXFTable> cellFormats_;
  std::unique_ptr<TSheets> sheets_;
};

}  // namespace xls

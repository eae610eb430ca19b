#pragma once
// Per-cell extras of a sheet: cell comments, data validations, and the
// parsers of the DV and HLINK records (hyperlinks are stored on the cells
// themselves). Each sheet owns one comment list and one validation list.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSFormats.h"
#include "platform/xls/XLSText.h"

namespace xls {

class TCellComments;
class TPtgParser;

class TCellComment {
 public:
  TCellComment(TCellComments* owner, quint16 row, quint16 col, int width, int height);

  quint16 Row() const { return row_; }
  quint16 Col() const { return col_; }
  bool InList() const { return inList_; }
  QByteArray Key() const;

  const QString& Text() const { return text_; }
  const QString& Author() const { return author_; }
  // The character formatting in run notation ("1-5(style:b;color:...;);").
  const QString& Formatting() const { return formatting_; }
  quint16 Width() const { return width_; }
  quint16 Height() const { return height_; }

  // A non-empty text, author or formatting, or any width or height, makes a
  // comment handed out for an empty cell part of its list.
  void SetText(const QString& text);
  void SetAuthor(const QString& author);
  void SetFormatting(const QString& formatting);
  void SetWidth(quint16 pixels);
  void SetHeight(quint16 pixels);

 private:
  friend class TCellComments;
  void Enter();

  TCellComments* owner_;
  quint16 row_, col_;
  bool inList_ = false;
  QString text_, author_, formatting_;
  quint16 width_, height_;
};

class TCellComments {
 public:
  // New comments are two default columns wide and five default rows less
  // 10 pixels high, in the given metrics.
  explicit TCellComments(const TDisplayMetrics& metrics = TDisplayMetrics::Screen());
  ~TCellComments();
  TCellComments(const TCellComments&) = delete;
  TCellComments& operator=(const TCellComments&) = delete;

  // The comment of a cell; a cell without one gets a pending comment that
  // joins the list when a property is set (column 256 or more: EXLSError 5).
  TCellComment* Comment(int row, int col);
  int Count() const { return list_.Count(); }
  TCellComment* GetItem(int i) const;

 private:
  friend class TCellComment;
  void Enter(TCellComment* comment);

  THashedList list_;
  std::unique_ptr<TCellComment> pending_;
  int defaultWidth_, defaultHeight_;
};

struct TCellValidation {
  quint8 Kind = 0;  // 0 any, 1 whole, 2 decimal, 3 list from a range, 4 explicit list, 5 date, 6 time, 7 text length, 8 custom
  quint8 Operator = 0;    // 1 between ... 8 less than or equal; 0 until set
  quint8 ErrorStyle = 0;  // 0 stop, 1 warning, 2 information
  bool ShowInputMessage = true, ShowErrorMessage = true, IgnoreBlank = true, ShowDropDown = true;
  QString PromptTitle, PromptText, ErrorTitle, ErrorText;
  QString Formula1, Formula2;
  TRangeRects Ranges;
};

class TCellValidations {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TCellValidation* GetItem(int i) const;
  TCellValidation* Add();

 private:
  std::vector<std::unique_ptr<TCellValidation>> items_;
};

// Fills a validation from a DV record body. A formula the parser cannot
// turn into text is left empty, or raises EXLSError 13 when strict.
void ReadValidation(const QByteArray& body, TCellValidation& validation, TPtgParser& parser, bool strict,
                    int sheetIndex, quint32 codePage);

struct THyperlinkRecord {
  quint16 Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
  quint8 Kind = 0;  // 1 web address, 2 file, 3 other moniker, 4 place in the workbook
  QString Target;
};

// Parses an HLINK record body; a length that runs past the body raises
// EXLSError 16.
THyperlinkRecord ReadHyperlink(const QByteArray& body, quint32 codePage);

// The run notation of one formatting run of a comment (first and last are
// 1-based character positions); empty when the font is not in the table.
QString RunNotation(int first, int last, int fontIndex, const TVirtualFontTable& fonts, const TPalette& palette);

}  // namespace xls

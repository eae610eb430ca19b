#pragma once
// The link table of a workbook: the documents its formulas refer to (the
// workbook itself, external workbooks, add-ins), each with its sheet names
// and names, and the list of sheet references (XTI entries) that 3-D
// references and external names point into. The reader fills it from the
// SUPBOOK, EXTERNSHEET, EXTERNNAME and NAME records; the formula converter
// asks it for sheet prefixes and name texts.
//
// Damaged data raises EXLSError 14 ("Invalid data. Error in link table.").
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/xls/XLSText.h"

namespace xls {

class TWorkbook;

struct TXLSLinkName {
  QString Name;
  qint32 Sheet = -1;   // sheet index of the name's first reference; -1 when none
  quint8 BuiltIn = 0;  // 0 user-defined, else built-in code + 1
  TRangeRects Rects;
  QByteArray Record;  // the raw NAME or EXTERNNAME body
};

struct TXLSLinkDocument {
  QString FileName;  // empty for the own workbook and for add-ins
  bool Own = false;
  bool AddIn = false;
  QStringList SheetNames;
  std::vector<std::unique_ptr<TXLSLinkName>> Names;
  QByteArray Record;  // the raw SUPBOOK body (external documents)

  void AddSheetName(const QString& name);  // kept once
};

// The kinds of text ReferenceText composes.
enum class TReferenceKind { SheetPrefix, DefinedName, ExternalName };

// The built-in name text of a built-in code (0 to 13); empty otherwise.
QString BuiltInNameText(int code);

// The path of an external document from its encoded form in SUPBOOK.
QString DecodeLinkFileName(const QByteArray& characters, bool wide, quint32 codePage);

class TXLSLinkTable {
 public:
  struct TXTI {
    quint16 Document = 0, FirstSheet = 0, LastSheet = 0;
  };

  TXLSLinkTable();
  void Clear();
  // Empties the own document's sheet names and names; external documents
  // and the XTI list stay.
  void ResetOwnDocument();

  int DocumentCount() const { return static_cast<int>(documents_.size()); }
  TXLSLinkDocument& Document(int i) const;  // raises code 14 out of range
  TXLSLinkDocument& OwnDocument() const { return *own_; }
  int XTICount() const { return static_cast<int>(xti_.size()); }
  const TXTI& XTI(int i) const;  // raises code 14 out of range

  void AddSheetName(const QString& name) { own_->AddSheetName(name); }

  // Record handlers. 8-bit characters are read in codePage.
  void ReadSupBook(const QByteArray& body, quint32 codePage);
  void ReadExternSheet(const QByteArray& body);
  void ReadExternName(const QByteArray& body, quint32 codePage);
  void ReadName(const QByteArray& body, quint32 codePage);

  // The text of a sheet prefix ('Dados', 'C:\plan\[vendas.xls]Jan:Mar'), a
  // defined name or an external name; nameIndex is 0-based.
  QString ReferenceText(TReferenceKind kind, int xtiIndex, int nameIndex) const;

 private:
  std::vector<std::unique_ptr<TXLSLinkDocument>> documents_;
  TXLSLinkDocument* own_ = nullptr;
  std::vector<TXTI> xti_;
};

// Turns the workbook's own defined names into print areas, print titles and
// named ranges of its sheets. A name a range cannot take (one with a blank)
// is left out; the reading goes on.
void ApplyDefinedNames(TWorkbook& workbook);

}  // namespace xls

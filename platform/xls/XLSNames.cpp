/*
 * Collects the link records of a workbook into a list of documents and a list of sheet references,
 * then answers from them with reference texts and sheet settings. Order carries meaning: XTI
 * entries point to documents by their place in the list, an external name joins the document at
 * its end, and a defined name with 3-D references needs the XTI entries it uses to be there
 * already. ApplyDefinedNames works on the own document once the sheets exist.
 */
#include "platform/xls/XLSNames.h"

#include <QLoggingCategory>

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSModel.h"

// Skipped records are told at info level: QT_LOGGING_RULES="dv.xls.*.info=true".
Q_LOGGING_CATEGORY(lcXlsNames, "dv.xls.names", QtWarningMsg)

namespace xls {

namespace {

[[noreturn]] void LinkError() { throw EXLSError(14); }

// The position is the built-in code, while TXLSLinkName::BuiltIn holds the code plus 1 so that 0
// can mean user-defined. Print_Area is at 6 and Print_Titles at 7, hence the tests for 7 and 8 in
// ApplyDefinedNames.
const char* const kBuiltInNames[14] = {
    "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
    "Print_Titles", "Recorder", "Data_From", "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};

bool IsRef3d(quint8 t) { return t == 0x3A || t == 0x5A || t == 0x7A; }
bool IsArea3d(quint8 t) { return t == 0x3B || t == 0x5B || t == 0x7B; }

}  // namespace

QString BuiltInNameText(int code) {
  return code >= 0 && code <= 13 ? QString::fromLatin1(kBuiltInNames[code]) : QString();
}

void TXLSLinkDocument::AddSheetName(const QString& name) {
  if (!SheetNames.contains(name)) SheetNames.append(name);
}

// A leading character 1 marks an encoded path, in which control characters stand for drives and
// separators: 1, 1, "C", "plan", 3, "vendas.xls" becomes C:\plan\vendas.xls. Blank text gives an
// empty name.
QString DecodeLinkFileName(const QByteArray& characters, bool wide, quint32 codePage) {
  const bool encoded = !characters.isEmpty() && characters[0] == '\x01';
  QString text;
  if (wide)
    text = BytesToWide(characters);
  else if (encoded)
    text = AnsiToWide(characters, codePage);
  else
    text = AnsiToWide(characters, 0);  // the system's code page
  if (text.trimmed().isEmpty()) return QString();
  if (!text.startsWith(QChar(1))) {
    if (!wide) text.replace(QChar(3), QLatin1Char('|'));  // an application and topic pair
    return text;
  }
  QString out;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == 2 || c == 3) {
      out += QLatin1Char('\\');
    } else if (c == 1 && i + 1 < text.size() && text[i + 1] == QLatin1Char('@')) {
      out += QStringLiteral("\\\\");
      ++i;
    } else if (c == 1 && i + 1 < text.size() && text[i + 1].isLetter()) {
      out += text[i + 1];
      out += QLatin1Char(':');
      ++i;
      if (i + 1 < text.size()) out += QLatin1Char('\\');
    } else {
      out += text[i];
    }
  }
  if (out.endsWith(QLatin1Char('\\'))) out.chop(1);
  return out;
}

TXLSLinkTable::TXLSLinkTable() { Clear(); }

// Leaves one document, the own one, at index 0. own_ points to the heap object and not to a slot
// of the vector, so it stays valid when documents_ grows or its entries move.
void TXLSLinkTable::Clear() {
  documents_.clear();
  xti_.clear();
  auto own = std::make_unique<TXLSLinkDocument>();
  own->Own = true;
  own_ = own.get();
  documents_.push_back(std::move(own));
}

void TXLSLinkTable::ResetOwnDocument() {
  own_->SheetNames.clear();
  own_->Names.clear();
  own_->FileName.clear();
  own_->Own = true;
}

TXLSLinkDocument& TXLSLinkTable::Document(int i) const {
  if (i < 0 || i >= DocumentCount()) LinkError();
  return *documents_[static_cast<size_t>(i)];
}

const TXLSLinkTable::TXTI& TXLSLinkTable::XTI(int i) const {
  if (i < 0 || i >= XTICount()) LinkError();
  return xti_[static_cast<size_t>(i)];
}

// Adds an external or add-in document, or moves the own one to the end. With the records add-in,
// own, external, the list goes from [own] to [own, add-in], [add-in, own] and [add-in, own,
// external], so document 1 of an XTI entry is the own workbook.
void TXLSLinkTable::ReadSupBook(const QByteArray& body, quint32 codePage) {
  TBodyReader r(body);
  r.Word();  // sheet count, not used
  const quint16 marker = r.Word();
  if (marker == 0x0401) {
    // Document indexes follow the order of the SUPBOOK records: the own
    // workbook takes its place after the ones read before it.
    for (size_t i = 0; i < documents_.size(); ++i) {
      if (documents_[i].get() != own_) continue;
      auto own = std::move(documents_[i]);
      documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(i));
      documents_.push_back(std::move(own));
      break;
    }
    return;
  }
  auto document = std::make_unique<TXLSLinkDocument>();
  document->Record = body;
  if (marker == 0x3A01) {
    document->AddIn = true;
    documents_.push_back(std::move(document));
    return;
  }
  // In an external document's record the two bytes just tested as a marker are the length of the
  // file name, so they are read again.
  r.Seek(2);
  const quint16 count = r.Word();
  const bool wide = r.Byte() == 1;
  document->FileName = DecodeLinkFileName(r.CharBytes(count, wide), wide, codePage);
  while (r.Remaining() > 0) {
    const quint16 n = r.Word();
    const bool w = r.Byte() == 1;
    if (!r.Has(w ? 2 * n : n)) break;
    document->AddSheetName(r.Chars(n, w, codePage));
  }
  documents_.push_back(std::move(document));
}

// Entries take 6 bytes each after the 2-byte count. The size is checked before the loop, so a
// short record adds nothing; further records append to the list.
void TXLSLinkTable::ReadExternSheet(const QByteArray& body) {
  if (body.size() < 2) return;
  TBodyReader r(body);
  const quint16 n = r.Word();
  if (body.size() < 2 + 6 * static_cast<qint64>(n)) LinkError();
  for (int i = 0; i < n; ++i) {
    TXTI x;
    x.Document = r.Word();
    x.FirstSheet = r.Word();
    x.LastSheet = r.Word();
    xti_.push_back(x);
  }
}

// The name goes to the document at the end of the list, so these records must be read after their
// SUPBOOK and before the next one.
void TXLSLinkTable::ReadExternName(const QByteArray& body, quint32 codePage) {
  if (documents_.size() < 2) LinkError();
  auto name = std::make_unique<TXLSLinkName>();
  name->Record = body;
  TBodyReader r(body, 2);
  name->Sheet = static_cast<qint16>(r.Word());
  r.Seek(6);
  const quint8 count = r.Byte();
  const bool wide = r.Byte() == 1;
  name->Name = r.Chars(count, wide, codePage);
  documents_.back()->Names.push_back(std::move(name));
}

void TXLSLinkTable::ReadName(const QByteArray& body, quint32 codePage) {
  // Every NAME takes a place, so that the name indexes of formulas stay
  // aligned with the records.
  own_->Names.push_back(std::make_unique<TXLSLinkName>());
  TXLSLinkName& name = *own_->Names.back();
  name.Record = body;
  TBodyReader r(body);
  const quint16 options = r.Word();
  // An entry with other options keeps only its raw record, with an empty name and Sheet -1, which
  // ApplyDefinedNames passes over.
  if (options != 0 && options != 0x0020) return;
  r.Seek(3);
  const quint8 count = r.Byte();
  const quint16 formulaLength = r.Word();
  r.Seek(14);
  const bool wide = r.Byte() == 1;
  const QString text = r.Chars(count, wide, codePage);
  if (options == 0x0020) {
    const int code = text.isEmpty() ? 0 : text[0].unicode();
    name.BuiltIn = code <= 13 ? static_cast<quint8>(code + 1) : 0;
    name.Name = BuiltInNameText(code);
  } else {
    name.Name = text;
  }
  // The name starts at byte 15, so a wide name of 5 characters puts the formula at 25.
  const QByteArray formula = body.mid(15 + (wide ? 2 * count : count), formulaLength);
  TBodyReader f(formula);
  const int length = static_cast<int>(formula.size());
  int at = length > 0 && static_cast<quint8>(formula[0]) == 0x29 ? 3 : 0;
  int references = 0;
  // References come in postfix order, with a union after the second and each later one. Two area
  // references stand at 0 and 11 with the union at 22, so the scan goes on at 23. Another token
  // ends it, and the rectangles found so far stay.
  while (at < length) {
    const quint8 token = static_cast<quint8>(formula[at]);
    quint16 xti = 0, row1 = 0, row2 = 0, col1 = 0, col2 = 0;
    f.Seek(at + 1);
    if (IsRef3d(token) && at + 7 <= length) {
      xti = f.Word();
      row1 = row2 = f.Word();
      col1 = col2 = f.Word();
      at += 7;
    } else if (IsArea3d(token) && at + 11 <= length) {
      xti = f.Word();
      row1 = f.Word();
      row2 = f.Word();
      col1 = f.Word();
      col2 = f.Word();
      at += 11;
    } else {
      break;
    }
    if (xti >= XTICount()) LinkError();
    // The column is in the low byte; the upper bits are flags, so 0xC002 gives column 2.
    name.Rects.AddRect(row1, row2, static_cast<quint8>(col1 & 0xFF), static_cast<quint8>(col2 & 0xFF));
    if (references == 0) name.Sheet = xti_[xti].FirstSheet;
    if (++references >= 2) ++at;  // the union joining the references
  }
}

QString TXLSLinkTable::ReferenceText(TReferenceKind kind, int xtiIndex, int nameIndex) const {
  QString documentPart, sheetPart, namePart;
  const TXLSLinkDocument* document = nullptr;
  if (kind != TReferenceKind::DefinedName) {
    const TXTI& x = XTI(xtiIndex);
    document = &Document(x.Document);
    documentPart = document->FileName;
    if (kind == TReferenceKind::SheetPrefix) {
      const int count = static_cast<int>(document->SheetNames.size());
      if (x.FirstSheet >= count || x.LastSheet >= count) LinkError();
      sheetPart = document->SheetNames[x.FirstSheet];
      if (x.LastSheet != x.FirstSheet) sheetPart += QLatin1Char(':') + document->SheetNames[x.LastSheet];
    }
  }
  if (kind != TReferenceKind::SheetPrefix) {
    const TXLSLinkDocument& owner = kind == TReferenceKind::DefinedName ? *own_ : *document;
    if (nameIndex < 0 || nameIndex >= static_cast<int>(owner.Names.size())) LinkError();
    namePart = owner.Names[static_cast<size_t>(nameIndex)]->Name;
  }
  QString text = documentPart;
  if (!sheetPart.isEmpty()) {
    if (!text.isEmpty()) {
      // Without a backslash lastIndexOf gives -1, so left(0) is empty and vendas.xls becomes
      // [vendas.xls].
      const qsizetype slash = text.lastIndexOf(QLatin1Char('\\'));
      text = text.left(slash + 1) + QLatin1Char('[') + text.mid(slash + 1) + QLatin1Char(']');
    }
    text += sheetPart;
  }
  if (!text.isEmpty()) {
    text = QLatin1Char('\'') + text + QLatin1Char('\'');
    if (kind == TReferenceKind::ExternalName) text += QLatin1Char('!');
  }
  if (namePart.contains(QLatin1Char(' ')) && !namePart.startsWith(QLatin1Char('\'')))
    text += QLatin1Char('\'') + namePart + QLatin1Char('\'');
  else
    text += namePart;
  return text;
}

void ApplyDefinedNames(TWorkbook& workbook) {
  TXLSLinkDocument& own = workbook.LinkTable().OwnDocument();
  TSheets& sheets = workbook.Sheets();
  for (const auto& name : own.Names) {
    // Sheet -1 turns into 65535 here, so a name without a reference fails the range test below.
    const auto sheetIndex = static_cast<quint16>(name->Sheet);
    if (sheetIndex >= sheets.Count()) continue;
    TSheet& sheet = *sheets.GetItem(sheetIndex);
    if (name->BuiltIn == 7) {
      sheet.PageSetup().PrintArea.AddRects(name->Rects);
    } else if (name->BuiltIn == 8) {
      TPageSetup& setup = sheet.PageSetup();
      if (name->Rects.Count() >= 1) {
        setup.TitleRowFirst = name->Rects.GetRect(0).Row1;
        setup.TitleRowLast = name->Rects.GetRect(0).Row2;
      }
      if (name->Rects.Count() >= 2) {
        setup.TitleColumnFirst = name->Rects.GetRect(1).Col1;
        setup.TitleColumnLast = name->Rects.GetRect(1).Col2;
      }
    } else if (name->BuiltIn == 0) {
      // A range cannot be named with a blank; such a name is left out
      // rather than stopping the reading of the workbook.
      if (name->Name.contains(QLatin1Char(' '))) {
        qCInfo(lcXlsNames) << "defined name left out:" << name->Name;
        continue;
      }
      // Created only after the blank test, so a name left out leaves no unnamed range behind.
      TRange* range = sheet.Ranges().Add();
      range->AddRects(name->Rects);
      range->SetName(name->Name);
    }
  }
}

}  // namespace xls

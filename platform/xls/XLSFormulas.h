#pragma once
// Formula tokens of a BIFF8 formula (reverse Polish order) back into formula
// text such as SUM(A1;B$2)+'Sheet2'!C3. The tokens that ordinary worksheets
// use are understood; any other token makes the conversion fail, and the
// caller then drops the formula (or raises when it reads strictly).
#include <QByteArray>
#include <QString>

#include <vector>

namespace xls {

class TXLSLinkTable;

// Why the failure of such a conversion may be ignored, for the error log.
inline constexpr char kUnreadableFormula[] =
    "a formula that cannot be written as text is dropped (it raises when formulas are read strictly)";

// The blocks of shared formulas (SHRFMLA records) of a workbook.
class TXLSSharedFormulas {
 public:
  struct Entry {
    int Sheet = 0;
    quint16 FirstRow = 0, LastRow = 0;
    quint8 FirstCol = 0, LastCol = 0;
    QByteArray Tokens;
  };
  void Add(int sheet, const QByteArray& body);
  // The tokens of the first block of that sheet holding the cell; empty when none.
  QByteArray Find(int sheet, int row, int col) const;
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<Entry> entries_;
};

// A function of the function table: its number, name and argument count
// (-1 when the count varies).
struct TXLSFunction {
  quint16 Number;
  const char* Name;
  int Arguments;
};
const TXLSFunction* FindFunction(quint16 number);

class TPtgParser {
 public:
  // Texts of names and sheets come from links; 8-bit characters are read in
  // codePage; function arguments are joined with listSeparator.
  TPtgParser(const TXLSLinkTable* links, quint32 codePage, QChar listSeparator);

  // 0 with the text in Result(), or -1. Bit 3 of flags (the shared-formula
  // flag) takes the tokens of the sheet's shared formula that holds the cell.
  // May raise EXLSError 14 for a reference outside the link table; callers
  // count that as a failure too.
  int TokensToText(int sheet, int row, int col, const QByteArray& tokens, quint8 flags);
  const QString& Result() const { return result_; }
  TXLSSharedFormulas& SharedFormulas() { return shared_; }

 private:
  const TXLSLinkTable* links_;
  quint32 codePage_;
  QChar separator_;
  QString result_;
  TXLSSharedFormulas shared_;
};

}  // namespace xls

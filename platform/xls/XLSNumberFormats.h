#pragma once
// Number formats of a workbook and the text a cell's value shows under its
// format. Pictures are applied with the program's regional settings object
// (platform/os/Regional.h), never with the process locale.
#include <QString>

#include <vector>

#include "platform/xls/XLSVariant.h"

namespace xls {

// How the regional settings place the currency symbol: the position code
// (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") and the negative currency code (0 to
// 15, as in the regional settings of Windows). Brazilian defaults.
struct TCurrencyLayout {
  int Position = 2;
  int Negative = 9;
};

struct TNumberFormat {
  quint16 Number = 0;
  QString Text;
};

class TFormatStrings {
 public:
  TFormatStrings();  // the 36 built-in formats, MaxNumber 49
  int Count() const { return static_cast<int>(items_.size()); }
  TNumberFormat GetItem(int position) const;  // an index out of range raises EListError
  int IndexOfNumber(quint16 number) const;
  int SetFormat(const QString& text, quint16 number);
  quint16 MaxNumber() const { return maxNumber_; }

 private:
  std::vector<TNumberFormat> items_;
  quint16 maxNumber_ = 0;
};

// "general", "double", "date", "text", or empty for a number without a built-in kind.
QString BuiltinFormatKind(quint16 number);
// "general", "text", "date", "double" or "integer".
QString ClassifyFormat(const QString& text);
inline bool IsCustomFormatNumber(quint16 number) { return number > 163; }
// The picture of a built-in number under the regional settings; empty when none.
QString BuiltinFormatText(quint16 number, const TCurrencyLayout& currency = {});
// The text a value shows with format number N and picture text (empty text:
// the built-in picture of N). 8-bit texts are read in codePage. A picture
// that cannot be applied raises EConvertError.
QString FormatCellValue(const TXLSVariant& value, quint16 number, const QString& text, quint32 codePage = 0,
                        const TCurrencyLayout& currency = {});

// The two picture formatters FormatCellValue applies (exposed for tests):
// a number picture by its sign's section, a percentage scaled by 100; a
// date picture cleaned of padding and escape characters, minutes and
// fractions of a second rewritten for the date formatter.
QString FormatNumberPicture(double value, const QString& picture);
QString FormatDatePicture(double value, const QString& picture);

}  // namespace xls

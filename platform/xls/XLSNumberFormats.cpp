/*
 * Keeps the workbook's list of number formats and turns a cell value into the text shown for it.
 * FormatCellValue picks a picture, explicit or built-in, lets ClassifyFormat tell dates from
 * numbers and hands over to FormatDatePicture or FormatNumberPicture. These rewrite the
 * spreadsheet's picture step by step into the syntax of the os formatting functions, so the order
 * of the replacements matters. Currency symbol, decimals and date patterns come from the regional
 * settings, so the same format can give different text on different systems.
 */
#include "platform/xls/XLSNumberFormats.h"

#include <cmath>

#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSText.h"
#include "platform/os/Regional.h"

namespace xls {

namespace {

struct Builtin {
  quint16 number;
  const char* text;
};

// The built-in formats in the order of a new list.
constexpr Builtin kBuiltins[36] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {5, "($#,##0_);($#,##0)"},
    {6, "($#,##0_);[Red]($#,##0)"},
    {7, "($#,##0.00_);($#,##0.00)"},
    {8, "($#,##0.00_);[Red]($#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm/dd/yy"},
    {15, "dd-mmm-yy"},
    {16, "dd-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "mm/dd/yy h:mm"},
    {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)"},
    {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {4, "#,##0.00"},
    {37, "(#,##0_);(#,##0)"},
    {38, "(#,##0_);[Red](#,##0)"},
    {39, "(#,##0.00_);(#,##0.00)"},
    {40, "(#,##0.00_);[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

QString BuiltinText(quint16 number) {
  for (const Builtin& b : kBuiltins)
    if (b.number == number) return QString::fromLatin1(b.text);
  return QString();
}

// Drops a leading tag, so "[$-409]dd/mm" becomes "dd/mm"; without a closing bracket the picture
// stays whole.
QString DropLocaleTag(const QString& picture) {
  if (!picture.startsWith(QLatin1String("[$"))) return picture;
  const qsizetype close = picture.indexOf(QLatin1Char(']'));
  return close < 0 ? picture : picture.mid(close + 1);
}

bool IsParenCode(int negative) { return negative == 0 || negative == 4 || negative == 14 || negative == 15; }

QString NumberPart(int decimals) {
  QString u = QStringLiteral("#,##0");
  if (decimals > 0) u += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
  return u;
}

// Position 0, Negative 1, a "$" symbol and two decimals give for format 7 the picture
// "$"#,##0.00_;-"$"#,##0.00, with the symbol in quotes so that its letters are not read as format
// characters.
QString CurrencyPicture(quint16 n, const TCurrencyLayout& layout) {
  const os::FormatSettings& rs = os::Regional();
  const int d = (n == 5 || n == 6 || n == 41 || n == 42) ? 0 : rs.CurrencyDecimals;
  const QString u = NumberPart(d);
  const QString s = QLatin1Char('"') + rs.CurrencyString + QLatin1Char('"');
  QString positive;
  switch (layout.Position) {
    case 0: positive = s + u; break;
    case 1: positive = u + s; break;
    case 2: positive = s + QLatin1Char(' ') + u; break;
    default: positive = u + QLatin1Char(' ') + s; break;
  }
  positive += QLatin1Char('_');
  if (IsParenCode(layout.Negative) && n >= 41 && n <= 44)
    positive = QStringLiteral("_(") + positive + QLatin1Char(')');
  QString negative;
  const QString sp = QStringLiteral(" ");
  switch (layout.Negative) {
    case 0: negative = "(" + s + u + ")"; break;
    case 1: negative = "-" + s + u; break;
    case 2: negative = s + "-" + u; break;
    case 3: negative = s + u + "-"; break;
    case 4: negative = "(" + u + s + ")"; break;
    case 5: negative = "-" + u + s; break;
    case 6: negative = u + "-" + s; break;
    case 7: negative = u + s + "-"; break;
    case 8: negative = "-" + u + sp + s; break;
    case 9: negative = "-" + s + sp + u; break;
    case 10: negative = u + sp + s + "-"; break;
    case 11: negative = s + sp + u + "-"; break;
    case 12: negative = s + " -" + u; break;
    case 13: negative = u + "- " + s; break;
    case 14: negative = "(" + s + sp + u + ")"; break;
    default: negative = "(" + u + sp + s + ")"; break;
  }
  if (IsParenCode(layout.Negative)) negative = "(" + negative + ")";
  return positive + QLatin1Char(';') + negative;
}

QString AccountingPicture(quint16 n, const TCurrencyLayout& layout) {
  const int d = (n == 37 || n == 38) ? 0 : os::Regional().CurrencyDecimals;
  const QString u = NumberPart(d);
  if (IsParenCode(layout.Negative)) return "(" + u + "_);(" + u + ")";
  return u + "_;" + u;
}

// The fraction text of f (a fractional part carrying the value's sign) for
// the denominator text of a "?/" picture; empty when it rounds to nothing.
QString FractionText(double f, const QString& denominatorText) {
  if (f == 0) return QString();
  int denominator = 0;
  if (denominatorText.contains(QLatin1Char('?'))) {
    int largest = 9;
    if (denominatorText == QLatin1String("??"))
      largest = 99;
    else if (denominatorText == QLatin1String("???"))
      largest = 999;
    denominator = 2;
    // Rounding to the nearest numerator errs by at most |f|, the error of 0/d, so twice |f| makes
    // the first trial replace these start values.
    double bestError = 2 * std::fabs(f);
    // Going down with <= leaves the smallest of equally good denominators: for 0.5 and "?", 4/8,
    // 3/6 and 2/4 give way to 1/2.
    for (int d = largest; d >= 1; --d) {
      const double n = std::nearbyint(f * d);  // halves to even
      const double error = std::fabs(f - n / d);
      if (error <= bestError) {
        denominator = d;
        bestError = error;
      }
    }
  } else {
    denominator = static_cast<int>(os::StrToInt(denominatorText));
  }
  const double numerator = std::nearbyint(f * denominator);
  if (numerator == 0) return QString();
  return QString::number(static_cast<qint64>(numerator)) + QLatin1Char('/') + QString::number(denominator);
}

}  // namespace

// ---------------------------------------------------------------------------

TFormatStrings::TFormatStrings() {
  for (const Builtin& b : kBuiltins) items_.push_back({b.number, QString::fromLatin1(b.text)});
  maxNumber_ = 49;
}

TNumberFormat TFormatStrings::GetItem(int position) const {
  if (position < 0 || position >= Count()) RaiseListIndexError(position);
  return items_[static_cast<size_t>(position)];
}

int TFormatStrings::IndexOfNumber(quint16 number) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Number == number) return static_cast<int>(i);
  return -1;
}

// A known number gets the new text in place, so positions do not shift and numbers stay unique. A
// new number goes to the end: 164 in a fresh list returns position 36.
int TFormatStrings::SetFormat(const QString& text, quint16 number) {
  const int at = IndexOfNumber(number);
  if (at >= 0) {
    items_[static_cast<size_t>(at)].Text = text;
    return at;
  }
  items_.push_back({number, text});
  if (number > maxNumber_) maxNumber_ = number;
  return Count() - 1;
}

QString BuiltinFormatKind(quint16 n) {
  if (n == 0) return QStringLiteral("general");
  if ((n >= 1 && n <= 13) || (n >= 37 && n <= 44) || n == 48) return QStringLiteral("double");
  if ((n >= 14 && n <= 22) || (n >= 45 && n <= 47)) return QStringLiteral("date");
  if (n == 49) return QStringLiteral("text");
  return QString();
}

QString ClassifyFormat(const QString& text) {
  const QString t = DropLocaleTag(text);
  const QString lower = t.toLower();
  if (t.isEmpty() || lower == QLatin1String("general")) return QStringLiteral("general");
  if (t == QLatin1String("@")) return QStringLiteral("text");
  // "mm:ss.0" is tested by name because its 0 would make it a number. Otherwise a picture without
  // "#" and "0" counts as a date, even one of literals alone.
  if (lower == QLatin1String("mm:ss.0") || (!t.contains(QLatin1Char('#')) && !t.contains(QLatin1Char('0'))))
    return QStringLiteral("date");
  if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('.'))) return QStringLiteral("double");
  return QStringLiteral("integer");
}

// 14 and 22 follow the system's date and time patterns, and 15 to 17 take its date separator: with
// "/" the text "dd-mmm" becomes "dd/mmm". Numbers 23 to 36 and from 50 on give an empty string.
QString BuiltinFormatText(quint16 n, const TCurrencyLayout& currency) {
  const os::FormatSettings& rs = os::Regional();
  if (n <= 4 || (n >= 9 && n <= 13) || (n >= 15 && n <= 21) || (n >= 45 && n <= 49)) {
    QString text = BuiltinText(n);
    if (n >= 15 && n <= 17) text.replace(QLatin1Char('-'), rs.DateSeparator);
    return text;
  }
  if (n == 14) return rs.ShortDateFormat;
  if (n == 22) return rs.ShortDateFormat + QLatin1Char(' ') + rs.ShortTimeFormat;
  if ((n >= 5 && n <= 8) || (n >= 41 && n <= 44)) return CurrencyPicture(n, currency);
  if (n >= 37 && n <= 40) return AccountingPicture(n, currency);
  return QString();
}

QString FormatNumberPicture(double v, const QString& picture) {
  QString p = picture;
  if (p.isEmpty()) return os::FloatToStr(v);
  if (p.endsWith(QLatin1Char('%'))) {
    // The quotes make the sign literal text, since the value is scaled here: 0.25 with "0%"
    // becomes 25 with 0"%".
    p.replace(QLatin1String("%"), QLatin1String("\"%\""));
    v *= 100;
  }
  if (v >= 0) {
    p = p.section(QLatin1Char(';'), 0, 0);
  } else if (p.contains(QLatin1Char(';'))) {
    // The negative section carries the sign itself ("-", or parentheses):
    // it is applied to the magnitude, as the spreadsheet program shows it.
    p = p.section(QLatin1Char(';'), 1, 1);
    v = -v;
  }
  // Cleaning: padding and fill characters go, bracketed colours and
  // conditions in front go.
  QString symbol;
  // Padding as wide as the currency symbol, "_R_$" for "R$", becomes one blank. This must come
  // before the "_" replacements, which would leave the R and $ behind.
  for (QChar c : os::Regional().CurrencyString) symbol += QLatin1Char('_') + c;
  if (!symbol.isEmpty()) p.replace(symbol, QLatin1String(" "));
  p.remove(QLatin1String("_-"));
  p.remove(QLatin1String("_("));
  p.remove(QLatin1String("_)"));
  p.replace(QLatin1String("_"), QLatin1String("   "));
  p.remove(QLatin1Char('\\'));
  p.remove(QLatin1String("-*"));
  p.remove(QLatin1Char('*'));
  p.replace(QLatin1String("( ("), QLatin1String("("));
  // Removing "_)" can leave half a pair: the positive section "(#,##0_)" is now "(#,##0" and loses
  // its "(", while the negative "(#,##0)" keeps both.
  const bool open = p.contains(QLatin1Char('(')), close = p.contains(QLatin1Char(')'));
  if (open && !close) p.remove(QLatin1Char('('));
  if (close && !open) p.remove(QLatin1Char(')'));
  while (p.startsWith(QLatin1Char('['))) {
    const qsizetype end = p.indexOf(QLatin1Char(']'));
    // An unclosed bracket would otherwise remove 0 characters and loop forever.
    if (end < 0) break;
    p.remove(0, end + 1);
  }
  // 2.5 with "# ?/?" has q at 2 and the denominator text "?"; whole is 2 and the fraction 1/2, so
  // the picture becomes # "1/2" and 2 is formatted with it.
  const qsizetype q = p.indexOf(QLatin1String("?/"));
  if (q >= 0) {
    qsizetype end = p.indexOf(QLatin1Char(' '), q + 2);
    if (end < 0) end = p.size();
    const QString denominator = p.mid(q + 2, end - q - 2);
    const double whole = std::trunc(v);
    const QString fraction = FractionText(v - whole, denominator);
    p.replace(q, end - q, QLatin1Char('"') + fraction + QLatin1Char('"'));
    p.remove(QLatin1Char('?'));
    // The fraction shows what is left beyond the whole part, so the whole
    // part is written truncated, not rounded.
    if (!fraction.isEmpty()) v = whole;
  }
  return os::FormatFloat(p, v);
}

QString FormatDatePicture(double v, const QString& picture) {
  QString p = picture.section(QLatin1Char(';'), 0, 0);
  p.replace(QLatin1String("_-"), QLatin1String(" "));
  p.replace(QLatin1String("_"), QLatin1String(" "));
  p.remove(QLatin1Char('\\'));
  p.remove(QLatin1String("-*"));
  p.remove(QLatin1Char('*'));
  // After a colon "mm" means minutes and becomes "nn", while the month in "mm/dd/yy" stays. "[mm]"
  // is not touched, because its bracket comes between.
  p.replace(QLatin1String(":mm"), QLatin1String(":nn"));
  p.replace(QLatin1String(".0"), QLatin1String(".z"));
  // Elapsed times and the one-letter month are worked out here and put in as quoted literals, so
  // that FormatDateTime copies them unchanged.
  const bool needsParts = p.contains(QLatin1String("mmmmm")) || p.contains(QLatin1String("[h]")) ||
                          p.contains(QLatin1String("[mm]")) || p.contains(QLatin1String("[ss]"));
  if (needsParts) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    os::DecodeDate(v, year, month, day);
    os::DecodeTime(v, hour, minute, second, msec);
    // Whole days count into the elapsed units: 1.5 has days 1 and hour 12, so "[h]" shows 36 and
    // "[mm]" 2160.
    const qint64 days = static_cast<qint64>(std::trunc(v));
    auto quoted = [](qint64 n) { return QLatin1Char('"') + QString::number(n) + QLatin1Char('"'); };
    const QString longMonth = os::Regional().LongMonthNames.value(month - 1);
    p.replace(QLatin1String("mmmmm"), QLatin1Char('"') + longMonth.left(1) + QLatin1Char('"'));
    p.replace(QLatin1String("[h]"), quoted(days * 24 + hour));
    p.replace(QLatin1String("[mm]"), quoted(days * 1440 + hour * 60 + minute));
    p.replace(QLatin1String("[ss]"), quoted(days * 86400 + hour * 3600 + minute * 60 + second));
  }
  return os::FormatDateTime(p, v);
}

// Empty, text and boolean values return without a look at the format. For the rest the explicit
// text wins, and number is used only when text is empty.
QString FormatCellValue(const TXLSVariant& value, quint16 number, const QString& text, quint32 codePage,
                        const TCurrencyLayout& currency) {
  switch (value.Kind()) {
    case varEmpty:
    case varNull:
      return QString();
    case varOleStr:
    case varUString:
      return value.Wide();
    case varString:
      return AnsiToWide(value.Ansi(), codePage);
    case varBoolean:
      return value.AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
      break;
  }
  const double v = value.AsDouble();
  QString p = text.isEmpty() ? BuiltinFormatText(number, currency) : text;
  p = DropLocaleTag(p);
  QString kind = ClassifyFormat(p);
  // An empty picture makes FormatNumberPicture write the plain number.
  if (kind == QLatin1String("general") || kind == QLatin1String("text")) p.clear();
  // A date value with a general, text or numeric format is shown as a short date rather than as
  // its serial number.
  if (value.Kind() == varDate && kind != QLatin1String("date")) {
    p = os::Regional().ShortDateFormat;
    kind = QStringLiteral("date");
  }
  return kind == QLatin1String("date") ? FormatDatePicture(v, p) : FormatNumberPicture(v, p);
}

}  // namespace xls

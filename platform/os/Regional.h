#pragma once
// Regional settings of the workstation and every conversion between numbers,
// dates and texts. The defaults are those of a Brazilian Windows; tests may
// change the object and call ResetRegional() afterwards. Every conversion of
// the program reads this one object, never the machine's locale.
#include <QString>
#include <QStringList>

#include "platform/os/DateTime.h"

namespace os {

struct FormatSettings {
  QChar DecimalSeparator = QLatin1Char(',');
  QChar ThousandSeparator = QLatin1Char('.');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString;   // empty: 24-hour clock
  QString TimePMString;
  QString CurrencyString = QStringLiteral("R$");
  int CurrencyDecimals = 2;
  // Two-digit years typed into a date fall within the hundred years that
  // start this many years before the current one (0: the current century).
  int TwoDigitYearCenturyWindow = 50;
  QStringList ShortMonthNames, LongMonthNames;  // 12 each
  QStringList ShortDayNames, LongDayNames;      // 7 each, Sunday first
};

FormatSettings& Regional();   // the program-wide settings object
void ResetRegional();         // back to the Brazilian defaults

// Numbers. FormatFloat follows the picture rules of the classic RTL:
// "0" digit, "#" optional digit, "." decimal point, "," thousands, "E+"/"e-"
// exponent, quoted text, up to three ";"-separated sections; rounding of the
// decimal representation, half away from zero on the magnitude.
QString FormatFloat(const QString& format, double value);
QString FloatToStr(double value);                 // shortest general form, up to 15 digits
double StrToFloat(const QString& text);           // EConvertError "'%s' is not a valid floating point value"
bool TryStrToFloat(const QString& text, double& value);
double StrToFloatDef(const QString& text, double def);
QString IntToStr(qint64 value);
qint64 StrToInt(const QString& text);             // EConvertError "'%s' is not a valid integer value"
bool TryStrToInt(const QString& text, qint64& value);
// The same readers over a part of a longer text (no copy of it is made).
bool TryStrToFloat(QStringView text, double& value);
bool TryStrToInt(QStringView text, qint64& value);
qint64 StrToIntDef(const QString& text, qint64 def);
// Currency amounts keep four decimal places: the value is rounded to them
// (halves to even) and then written like FloatToStr / FormatFloat.
QString CurrToStr(double value);
QString FormatCurr(const QString& format, double value);

// Dates and times. FormatDateTime understands d dd ddd dddd ddddd dddddd m mm
// mmm mmmm yy yyyy h hh n nn s ss z zzz t tt c am/pm a/p ampm / : and quoted
// text, as the classic RTL does.
QString FormatDateTime(const QString& format, TDateTime value);
QString DateToStr(TDateTime value);               // ShortDateFormat
QString TimeToStr(TDateTime value);               // LongTimeFormat
QString DateTimeToStr(TDateTime value);           // date, and the time when it is not midnight
TDateTime StrToDate(const QString& text);         // EConvertError "'%s' is not a valid date"
TDateTime StrToTime(const QString& text);         // EConvertError "'%s' is not a valid time"
TDateTime StrToDateTime(const QString& text);     // EConvertError "'%s' is not a valid date and time"
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToTime(QStringView text, TDateTime& value);
bool TryStrToDateTime(QStringView text, TDateTime& value);

}  // namespace os

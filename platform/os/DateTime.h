#pragma once
// Date-time values as the business code reckons them: whole days counted from
// 30 December 1899, the fraction being the time of day. Arithmetic on them
// (a date plus one day, the date part by truncation) is plain arithmetic.
#include <QDate>
#include <QDateTime>
#include <QTime>

using TDateTime = double;

namespace os {

// Raise EConvertError ("Invalid argument to date encode" / "... time encode")
// for values that do not form a real date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Decoding rounds the time of day to the millisecond; a time that rounds up to
// 24:00 belongs to the next day. A value that is not a number or lies far
// outside the calendar (beyond about 3,000,000 days) raises EConvertError
// "Invalid argument to date encode", and so do the conversions below.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

TDateTime Now();          // the workstation's clock
TDateTime Date();         // today, time 00:00:00
TDateTime DateOf(TDateTime value);   // the date part (time dropped)
TDateTime TimeOf(TDateTime value);   // the time part only
int DayOfWeek(TDateTime value);      // 1 = Sunday ... 7 = Saturday
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Wall-clock date and time, kept as UTC so that no time zone applies to it.
QDateTime ToQDateTime(TDateTime value);
QDate ToQDate(TDateTime value);
// An ISO date ("yyyy-MM-dd") or date and time ("yyyy-MM-dd HH:mm:ss[.zzz]",
// with a blank or a "T") as a wall-clock value; invalid when it is neither.
QDateTime ParseIsoDateTime(const QString& text);
TDateTime FromQDateTime(const QDateTime& value);  // invalid gives 0
TDateTime FromQDate(const QDate& value);          // invalid gives 0
TDateTime FromQTime(const QTime& value);

}  // namespace os

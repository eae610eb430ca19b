// Date-time values as days since 30/12/1899. A value before that day keeps
// its time of day as a positive fraction subtracted from the (negative) day
// number, the way the business code's runtime always reckoned them.
#include "platform/os/DateTime.h"

#include <cmath>

#include "platform/Exception.h"

namespace os {

namespace {

constexpr qint64 kMSecsPerDay = 86400000;
constexpr qint64 kJulianDayOfZero = 2415019;  // 30/12/1899

// Whole day number and milliseconds of the day of a value, the milliseconds
// rounded (not truncated); a time that rounds up to 24:00 moves to the next
// calendar day.
void Split(TDateTime value, qint64& day, qint64& msec) {
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  const double whole = std::trunc(value);
  day = static_cast<qint64>(whole);
  msec = std::llround(std::fabs(value - whole) * static_cast<double>(kMSecsPerDay));
  if (msec >= kMSecsPerDay) {
    msec -= kMSecsPerDay;
    // One calendar day later: for a negative value the day number counts
    // towards zero, the same direction.
    day += 1;
  }
}

QDate DayToQDate(qint64 day) { return QDate::fromJulianDay(kJulianDayOfZero + day); }

TDateTime Combine(qint64 day, double time) {
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInAMonth(year, month))
    return false;
  const QDate date(year, month, day);
  out = static_cast<double>(date.toJulianDay() - kJulianDayOfZero);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime out = 0;
  if (!TryEncodeDate(year, month, day, out))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  const qint64 ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  return static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  qint64 d = 0, ms = 0;
  Split(value, d, ms);
  DayToQDate(d).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  qint64 d = 0, ms = 0;
  Split(value, d, ms);
  msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  second = static_cast<int>(ms % 60);
  ms /= 60;
  minute = static_cast<int>(ms % 60);
  hour = static_cast<int>(ms / 60);
}

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return FromQDate(QDate::currentDate()); }

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return value - std::trunc(value); }

int DayOfWeek(TDateTime value) {
  qint64 d = 0, ms = 0;
  Split(value, d, ms);
  return DayToQDate(d).dayOfWeek() % 7 + 1;  // Qt: 1 = Monday ... 7 = Sunday
}

QDateTime ToQDateTime(TDateTime value) {
  qint64 d = 0, ms = 0;
  Split(value, d, ms);
  // A wall-clock value: no time zone is looked up (that cost a read of the
  // zone file per value) and a local hour skipped by daylight saving still
  // exists.
  return QDateTime(DayToQDate(d), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

QDateTime ParseIsoDateTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() < 10) return QDateTime();
  const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
  if (!d.isValid()) return QDateTime();
  if (t.size() == 10) return QDateTime(d, QTime(0, 0), Qt::UTC);
  if (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) return QDateTime();
  const QTime tm = QTime::fromString(t.mid(11), Qt::ISODateWithMs);
  if (!tm.isValid()) return QDateTime();
  return QDateTime(d, tm, Qt::UTC);
}

QDate ToQDate(TDateTime value) {
  qint64 d = 0, ms = 0;
  Split(value, d, ms);
  return DayToQDate(d);
}

TDateTime FromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return 0;
  const qint64 day = value.date().toJulianDay() - kJulianDayOfZero;
  const QTime t = value.time();
  return Combine(day, FromQTime(t));
}

TDateTime FromQDate(const QDate& value) {
  if (!value.isValid()) return 0;
  return static_cast<double>(value.toJulianDay() - kJulianDayOfZero);
}

TDateTime FromQTime(const QTime& value) {
  if (!value.isValid()) return 0;
  return static_cast<double>(value.msecsSinceStartOfDay()) / static_cast<double>(kMSecsPerDay);
}

}  // namespace os

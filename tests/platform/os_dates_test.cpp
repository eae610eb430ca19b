// Date-time values, date pictures and the date and time readers under the
// Brazilian settings.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

// Some tests overwrite fields of os::Regional(), state that outlives a single test, so the fixture
// resets it after each one. Without the reset, a dash left as DateSeparator would break later
// tests that expect 05/03/2024. The shared sample is day 45356 plus a fraction of about 0.588.
class OsDates : public ::testing::Test {
 protected:
  void TearDown() override { os::ResetRegional(); }
  // Tuesday, 5 March 2024, 14:07:09.045
  const TDateTime sample = os::EncodeDate(2024, 3, 5) + os::EncodeTime(14, 7, 9, 45);
};

TEST_F(OsDates, EncodeAndDecode) {
  // Day zero is 30/12/1899, which makes 1/1/1900 day 2. The whole part counts days and the
  // fraction is the share of the day gone by, so noon is 0.5.
  EXPECT_EQ(os::EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(os::EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(os::EncodeDate(2024, 2, 29), 45351);
  EXPECT_DOUBLE_EQ(os::EncodeTime(12, 0, 0), 0.5);

  int y, m, d, h, n, s, ms;
  // The .75 is 18:00; decoding the date must drop it and not round up to 1 March.
  os::DecodeDate(45351.75, y, m, d);
  EXPECT_EQ(QDate(y, m, d), QDate(2024, 2, 29));
  // 86399999/86400000 has no exact binary form, so the decoder has to round to the nearest
  // millisecond; plain truncation could lose one.
  os::DecodeTime(os::EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(QTime(h, n, s, ms), QTime(23, 59, 59, 999));

  // The -1 is a marker: a refused date must leave the caller's variable as it was.
  TDateTime out = -1;
  EXPECT_FALSE(os::TryEncodeDate(2023, 2, 29, out));
  EXPECT_EQ(out, -1);
  // A try block rather than EXPECT_THROW, because the message is checked too. FAIL() returns from
  // the test, so reaching it also skips the hour check below.
  try {
    os::EncodeDate(2023, 13, 1);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  try {
    os::EncodeTime(24, 0, 0);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
  }
}

TEST_F(OsDates, CalendarHelpers) {
  EXPECT_EQ(os::DayOfWeek(os::EncodeDate(2024, 1, 7)), 1);  // Sunday
  EXPECT_EQ(os::DayOfWeek(os::EncodeDate(2024, 1, 13)), 7);  // Saturday
  EXPECT_TRUE(os::IsLeapYear(2000));
  // 1900 divides by 100 but not by 400, so it is a common year, while 2000 is a leap one.
  EXPECT_FALSE(os::IsLeapYear(1900));
  EXPECT_EQ(os::DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(os::DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(os::DateOf(sample), 45356);
  // A time on its own has day part 0, so it converts to 30/12/1899 at that time.
  EXPECT_EQ(os::ToQDateTime(os::TimeOf(sample)), QDateTime(QDate(1899, 12, 30), QTime(14, 7, 9, 45)));
  EXPECT_EQ(os::Date(), os::FromQDate(QDate::currentDate()));
  EXPECT_EQ(os::DateOf(os::Now()), os::Date());
}

TEST_F(OsDates, QtConversionsAreExactToTheMillisecond) {
  const QDate day(2024, 3, 5);
  // The step is 86659 + 13 = 86672 ms, or 1 min 26.672 s, so hours, minutes, seconds and
  // milliseconds all vary over the 997 times tried.
  for (int ms = 0; ms < 86400000; ms += 86400000 / 997 + 13) {
    const QDateTime dt(day, QTime::fromMSecsSinceStartOfDay(ms));
    EXPECT_EQ(os::ToQDateTime(os::FromQDateTime(dt)), dt) << ms;
  }
  // The loop stops at 23:58:45.312, so the last millisecond of the day, the one nearest to rolling
  // over, is tried apart.
  const QDateTime last(day, QTime(23, 59, 59, 999));
  EXPECT_EQ(os::ToQDateTime(os::FromQDateTime(last)), last);
  // A fraction that rounds up to midnight belongs to the next day.
  EXPECT_EQ(os::ToQDateTime(45356.9999999999), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
  // The value lies under a hundredth of a millisecond before midnight. The date-only conversion
  // must round as the full one does, or the two would disagree on the day.
  EXPECT_EQ(os::ToQDate(45356.9999999999), QDate(2024, 3, 6));
  // Null Qt values become 0, the same number as 30/12/1899, so the two cannot be told apart
  // afterwards.
  EXPECT_EQ(os::FromQDateTime(QDateTime()), 0);
  EXPECT_EQ(os::FromQDate(QDate()), 0);
  EXPECT_DOUBLE_EQ(os::FromQTime(QTime(6, 0)), 0.25);
  // Before 30/12/1899 the time of day is subtracted from the day number.
  EXPECT_EQ(os::ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  // Day -1 at 06:00 is -1 - 0.25. Simply adding the fraction would give -0.75.
  EXPECT_DOUBLE_EQ(os::FromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}

TEST_F(OsDates, FormatDateTimeTokens) {
  // The mm token means minutes after an hour token and month elsewhere. Quoted text between them
  // does not break the link, so hh'h'mm gives 14h07, yet a quoted h is no hour, so yyyy'h'mm gives
  // 2024h03. An am/pm marker turns the hour before it to the 12-hour clock, and an empty picture
  // acts as "c".
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"d/m/yy", "5/3/24"},
      {"dd/mm/yyyy", "05/03/2024"},
      {"y", "24"},
      {"ddd dddd", "ter terça-feira"},
      {"mmm mmmm", "mar março"},
      {"ddddd", "05/03/2024"},
      {"dddddd", "terça-feira, 5 de março de 2024"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"h:n:s.z", "14:7:9.45"},
      {"hh:mm", "14:07"},
      {"hh'h'mm", "14h07"},
      {"yyyy'h'mm", "2024h03"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh AM/PM", "02 PM"},
      {"h a/p", "2 p"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"c", "05/03/2024 14:07:09"},
      {"\"dia\" d", "dia 5"},
      {"", "05/03/2024 14:07:09"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::FormatDateTime(QString::fromUtf8(c.format), sample), QString::fromUtf8(c.expected)) << c.format;

  // Hour 0 shows as 12 on the 12-hour clock.
  EXPECT_EQ(os::FormatDateTime("h:nn am/pm", os::EncodeTime(0, 30, 0)), "12:30 am");
  // With no time of day, "c" leaves the time out instead of printing 00:00:00.
  EXPECT_EQ(os::FormatDateTime("c", os::EncodeDate(2024, 3, 5)), "05/03/2024");
  // Rounding to the millisecond comes before the split into fields, so the carry reaches day,
  // month and year together.
  EXPECT_EQ(os::FormatDateTime("dd/mm/yyyy", os::EncodeDate(2024, 12, 31) + 0.9999999999), "01/01/2025");
}

TEST_F(OsDates, FormatDateTimeFollowsSettings) {
  // The slash and colon in a picture stand for the configured separators and are not printed as
  // they are.
  os::Regional().DateSeparator = QLatin1Char('-');
  os::Regional().TimeSeparator = QLatin1Char('.');
  EXPECT_EQ(os::FormatDateTime("dd/mm/yyyy hh:nn", sample), "05-03-2024 14.07");
  // The ampm token takes its text from these two settings; 14:07 falls in the afternoon, hence the
  // second one and hour 2.
  os::Regional().TimeAMString = "da manhã";
  os::Regional().TimePMString = "da tarde";
  EXPECT_EQ(os::FormatDateTime("h ampm", sample), "2 da tarde");
}

TEST_F(OsDates, ToStrShortcuts) {
  EXPECT_EQ(os::DateToStr(sample), "05/03/2024");
  EXPECT_EQ(os::TimeToStr(sample), "14:07:09");
  EXPECT_EQ(os::DateTimeToStr(sample), "05/03/2024 14:07:09");
  EXPECT_EQ(os::DateTimeToStr(os::EncodeDate(2024, 3, 5)), "05/03/2024");
}

TEST_F(OsDates, StrToDateAccepts) {
  // Taken from the clock because "5/3" has no year and gets the current one.
  const int thisYear = QDate::currentDate().year();
  // The number of digits matters: 24 is put in a century and gives 2024, while 0024 is the year 24
  // itself.
  const struct {
    const char* text;
    QDate date;
  } cases[] = {
      {"05/03/2024", QDate(2024, 3, 5)},
      {" 5/3/2024 ", QDate(2024, 3, 5)},
      {"5 / 3 / 2024", QDate(2024, 3, 5)},
      {"29/02/2024", QDate(2024, 2, 29)},
      {"5/3/24", QDate(2024, 3, 5)},
      {"5/3/99", QDate(1999, 3, 5)},
      {"5/3/0024", QDate(24, 3, 5)},
      {"1/1/0", QDate(2000, 1, 1)},
      {"5/3", QDate(thisYear, 3, 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(os::ToQDate(os::StrToDate(QString::fromUtf8(c.text))), c.date) << c.text;
}

TEST_F(OsDates, TwoDigitYearWindow) {
  const int thisYear = QDate::currentDate().year();
  // Run in 2026, base is 1976: "76" must read as 1976 and "75" as 2075, the two ends of the
  // window. Adding 99 before the remainder steps back one year without going negative when base
  // ends in 00.
  const int base = thisYear - 50;  // the hundred years from here on
  const int first = base % 100, before = (base + 99) % 100;
  EXPECT_EQ(os::ToQDate(os::StrToDate(QString("1/1/%1").arg(first, 2, 10, QLatin1Char('0')))).year(), base);
  EXPECT_EQ(os::ToQDate(os::StrToDate(QString("1/1/%1").arg(before, 2, 10, QLatin1Char('0')))).year(), base + 99);
}

TEST_F(OsDates, StrToDateRefuses) {
  // The order of the fields is fixed, so 05/13/2024 is not retried with the month first. Year 0000
  // is refused although a lone 0 means 2000.
  for (const char* text : {"", "abc", "32/01/2024", "29/02/2023", "05/03/2024x", "05-03-2024", "05/03/", "05",
                           "05/13/2024", "0/1/2024", "1/1/0000"}) {
    TDateTime v = 7;
    EXPECT_FALSE(os::TryStrToDate(QString::fromUtf8(text), v)) << text;
    EXPECT_EQ(v, 7) << text;
  }
  try {
    os::StrToDate("32/01/2024");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'32/01/2024' não é uma data válida.");
  }
}

TEST_F(OsDates, StrToDateFollowsSettings) {
  // The picture sets the order of the fields and DateSeparator the character between them; both
  // must match the text, so slashes are refused below.
  os::Regional().ShortDateFormat = "yyyy-mm-dd";
  os::Regional().DateSeparator = QLatin1Char('-');
  EXPECT_EQ(os::ToQDate(os::StrToDate("2024-03-05")), QDate(2024, 3, 5));
  TDateTime v = 0;
  EXPECT_FALSE(os::TryStrToDate("2024/03/05", v));
  os::Regional().ShortDateFormat = "mm/dd/yyyy";
  os::Regional().DateSeparator = QLatin1Char('/');
  // Read day first, this same text would be 3 May.
  EXPECT_EQ(os::ToQDate(os::StrToDate("03/05/2024")), QDate(2024, 3, 5));
}

TEST_F(OsDates, StrToTime) {
  // Parts left out count as zero, milliseconds follow either a comma or a period, and the AM/PM
  // marker may stand before or after the time.
  const struct {
    const char* text;
    QTime time;
  } cases[] = {
      {"14:07", QTime(14, 7)},
      {"14", QTime(14, 0)},
      {" 14:07:09 ", QTime(14, 7, 9)},
      {"14:07:09,045", QTime(14, 7, 9, 45)},
      {"14:07:09.045", QTime(14, 7, 9, 45)},
      {"2:07 PM", QTime(14, 7)},
      {"2:07 pm", QTime(14, 7)},
      {"12:00 AM", QTime(0, 0)},
      {"AM 11:30", QTime(11, 30)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::ToQDateTime(os::StrToTime(QString::fromUtf8(c.text))).time(), c.time) << c.text;

  // With a marker the hour must lie from 1 to 12, which rules out 13:00 PM and 0:30 AM.
  for (const char* text : {"", "25:00", "14:60", "14:", "13:00 PM", "0:30 AM", "14:07x", "14,5"}) {
    TDateTime v = 3;
    EXPECT_FALSE(os::TryStrToTime(QString::fromUtf8(text), v)) << text;
  }
  try {
    os::StrToTime("25:00");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' não é uma hora válida.");
  }
}

TEST_F(OsDates, StrToDateTime) {
  EXPECT_EQ(os::ToQDateTime(os::StrToDateTime("05/03/2024 14:07:09")), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  // Either half may stand alone: a date means its midnight, and a time falls on day zero.
  EXPECT_EQ(os::StrToDateTime("05/03/2024"), os::EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(os::StrToDateTime("14:07"), os::EncodeTime(14, 7, 0));
  // One bad half refuses the whole text; a valid date is not returned without its time.
  for (const char* text : {"", "05/03/2024 25:00", "05/03/2024 14:07 x", "x 14:07"}) {
    TDateTime v = 0;
    EXPECT_FALSE(os::TryStrToDateTime(QString::fromUtf8(text), v)) << text;
  }
  try {
    os::StrToDateTime("05/03/2024 25:00");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'05/03/2024 25:00' não é uma data e hora válida.");
  }
}

}  // namespace

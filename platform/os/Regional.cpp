// The regional settings object and the conversions between numbers, dates and
// texts. The rules are those of the runtime the business code was written
// against: number pictures round the decimal representation of the value
// (15 significant digits) half away from zero, date pictures take their names
// and separators from the settings, and the readers accept exactly what that
// runtime accepted.
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Exception.h"
#include "platform/os/TextosConversao.h"

namespace os {

namespace {

FormatSettings BrazilianDefaults() {
  FormatSettings s;
  s.ShortMonthNames = {QStringLiteral("jan"), QStringLiteral("fev"), QStringLiteral("mar"),
                       QStringLiteral("abr"), QStringLiteral("mai"), QStringLiteral("jun"),
                       QStringLiteral("jul"), QStringLiteral("ago"), QStringLiteral("set"),
                       QStringLiteral("out"), QStringLiteral("nov"), QStringLiteral("dez")};
  s.LongMonthNames = {QStringLiteral("janeiro"),  QStringLiteral("fevereiro"),
                      QStringLiteral("março"),    QStringLiteral("abril"),
                      QStringLiteral("maio"),     QStringLiteral("junho"),
                      QStringLiteral("julho"),    QStringLiteral("agosto"),
                      QStringLiteral("setembro"), QStringLiteral("outubro"),
                      QStringLiteral("novembro"), QStringLiteral("dezembro")};
  s.ShortDayNames = {QStringLiteral("dom"), QStringLiteral("seg"), QStringLiteral("ter"),
                     QStringLiteral("qua"), QStringLiteral("qui"), QStringLiteral("sex"),
                     QStringLiteral("sáb")};
  s.LongDayNames = {QStringLiteral("domingo"),       QStringLiteral("segunda-feira"),
                    QStringLiteral("terça-feira"),   QStringLiteral("quarta-feira"),
                    QStringLiteral("quinta-feira"),  QStringLiteral("sexta-feira"),
                    QStringLiteral("sábado")};
  return s;
}

// ---------------------------------------------------------------------------
// Decimal representation of a double

// value = 0.d1d2d3... x 10^exponent; digits without trailing zeros, empty
// for zero.
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool IsZero() const { return digits.empty(); }
};

// Rounds the digits half up to n digits (n <= size), carrying into the
// exponent when every digit was a 9.
void RoundDigits(std::string& digits, int& exponent, size_t n) {
  if (n >= digits.size()) return;
  const bool up = digits[n] >= '5';
  digits.resize(n);
  if (!up) return;
  size_t i = n;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    ++exponent;
  } else {
    ++digits[i - 1];
  }
}

// The magnitude of value as the runtime sees it: 18 significant digits,
// rounded to the 15 a double holds, then rounded again to `precision`
// significant digits and to at most `decimals` places after the point, each
// time half up. So 2.675 (2.67499999999999982 in binary) is 2.675 and
// becomes 2.68 at two places.
Decimal ToDecimal(double value, int precision, int decimals) {
  Decimal r;
  value = std::fabs(value);
  if (value == 0 || !std::isfinite(value)) return r;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.17e", value);  // d.ddddddddddddddddde+XX
  std::string digits;
  digits.reserve(19);
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int exponent = std::atoi(p + 1) + 1;
  RoundDigits(digits, exponent, 15);

  precision = std::clamp(precision, 1, 15);
  const long long keep = std::min<long long>(precision, static_cast<long long>(exponent) + decimals);
  if (keep < 0) return r;
  RoundDigits(digits, exponent, static_cast<size_t>(keep));
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return r;
  r.digits = std::move(digits);
  r.exponent = exponent;
  return r;
}

QString SpecialValue(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// The general form: fixed notation while the integer part has at most 15
// digits and the value is not below 0.0001, else d[,ddd]E[-]x.
QString GeneralText(double value, int precision) {
  if (!std::isfinite(value)) return SpecialValue(value);
  const Decimal d = ToDecimal(value, precision, 9999);
  if (d.IsZero()) return QStringLiteral("0");
  const QChar sep = Regional().DecimalSeparator;
  QString out;
  if (value < 0) out += QLatin1Char('-');
  const QString digits = QString::fromLatin1(d.digits.data(), static_cast<int>(d.digits.size()));
  if (d.exponent > precision || d.exponent < -3) {
    out += digits.at(0);
    if (digits.size() > 1) {
      out += sep;
      out += digits.mid(1);
    }
    out += QLatin1Char('E');
    out += QString::number(d.exponent - 1);
  } else if (d.exponent <= 0) {
    out += QLatin1Char('0');
    out += sep;
    out += QString(-d.exponent, QLatin1Char('0'));
    out += digits;
  } else {
    out += digits.left(d.exponent);
    if (digits.size() < d.exponent) out += QString(d.exponent - digits.size(), QLatin1Char('0'));
    if (digits.size() > d.exponent) {
      out += sep;
      out += digits.mid(d.exponent);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Number pictures

// The sections of a picture (";" outside quotes separates them); at most three
// count.
QList<QStringView> SplitSections(QStringView format) {
  QList<QStringView> sections;
  qsizetype start = 0;
  QChar quote;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char(';')) {
      sections.append(format.mid(start, i - start));
      start = i + 1;
      if (sections.size() == 3) return sections;
    }
  }
  sections.append(format.mid(start));
  return sections;
}

// Section n, or the first one when n is missing or empty; `used` tells which.
QStringView PickSection(const QList<QStringView>& sections, int n, int& used) {
  if (n < sections.size() && !sections[n].isEmpty()) {
    used = n;
    return sections[n];
  }
  used = 0;
  return sections[0];
}

struct Picture {
  int digitCount = 0;      // "0" and "#" placeholders, exponent digits excluded
  int decimalIndex = -1;   // placeholders before the first "."; -1 without one
  int firstZero = -1;      // placeholder index of the first "0" before the point
  int lastZero = -1;       // placeholder index of the last "0" after the point
  bool thousands = false;
  bool scientific = false;

  int IntegerPlaces() const { return decimalIndex >= 0 ? decimalIndex : digitCount; }
  int DecimalPlaces() const { return decimalIndex >= 0 ? digitCount - decimalIndex : 0; }
  int MinIntegerDigits() const { return firstZero >= 0 ? IntegerPlaces() - firstZero : 0; }
  int MinDecimalDigits() const { return lastZero >= 0 ? lastZero - IntegerPlaces() + 1 : 0; }
};

bool IsExponentAt(QStringView s, qsizetype i) {
  return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
         (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

Picture ScanSection(QStringView s) {
  Picture p;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (c == QLatin1Char('0')) {
        if (p.decimalIndex < 0) {
          if (p.firstZero < 0) p.firstZero = p.digitCount;
        } else {
          p.lastZero = p.digitCount;
        }
      }
      ++p.digitCount;
    } else if (c == QLatin1Char('.')) {
      if (p.decimalIndex < 0) p.decimalIndex = p.digitCount;
    } else if (c == QLatin1Char(',')) {
      p.thousands = true;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype close = s.indexOf(c, i + 1);
      i = close < 0 ? s.size() : close;
    } else if (IsExponentAt(s, i)) {
      p.scientific = true;
      i += 2;
      while (i < s.size() && s[i] == QLatin1Char('0')) ++i;
      --i;
    }
  }
  return p;
}

// Writes one section for the magnitude held in `dec` (already rounded as the
// picture asks).
QString ApplySection(QStringView s, const Picture& p, const Decimal& dec, bool minus) {
  const FormatSettings& rs = Regional();
  const int ni = p.IntegerPlaces();
  const QString all = QString::fromLatin1(dec.digits.data(), static_cast<int>(dec.digits.size()));
  QString intPart, fracPart;
  int exp10 = 0;
  if (p.scientific) {
    // Exactly as many integer digits as the picture has integer places.
    if (!dec.IsZero()) exp10 = dec.exponent - ni;
    intPart = all.left(ni);
    if (intPart.size() < ni) intPart += QString(ni - intPart.size(), QLatin1Char('0'));
    fracPart = all.mid(ni);
  } else {
    if (dec.exponent > 0) {
      intPart = all.left(dec.exponent);
      if (intPart.size() < dec.exponent)
        intPart += QString(dec.exponent - intPart.size(), QLatin1Char('0'));
      fracPart = all.mid(dec.exponent);
    } else if (!dec.IsZero()) {
      fracPart = QString(-dec.exponent, QLatin1Char('0')) + all;
    }
    const int minInt = p.MinIntegerDigits();
    if (intPart.size() < minInt) intPart.prepend(QString(minInt - intPart.size(), QLatin1Char('0')));
  }
  const int minFrac = p.MinDecimalDigits();
  if (fracPart.size() < minFrac) fracPart += QString(minFrac - fracPart.size(), QLatin1Char('0'));
  while (fracPart.size() > minFrac && fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);

  const int len = static_cast<int>(intPart.size());
  const bool group = p.thousands && !p.scientific && !rs.ThousandSeparator.isNull();
  QString out;
  if (minus) out += QLatin1Char('-');
  auto putInt = [&](int idx) {
    out += intPart[idx];
    const int place = len - idx;
    if (group && place > 1 && (place - 1) % 3 == 0) out += rs.ThousandSeparator;
  };
  bool intDone = false;
  auto putLeadingDigits = [&]() {  // digits beyond the picture's integer places
    if (intDone) return;
    intDone = true;
    for (int i = 0; i < len - ni; ++i) putInt(i);
  };
  bool pointSeen = false;
  bool exponentDone = false;
  int ph = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (ph < ni) {
        putLeadingDigits();
        const int idx = len - ni + ph;
        if (idx >= 0) putInt(idx);
      } else {
        const int j = ph - ni;
        if (j < fracPart.size()) out += fracPart[j];
      }
      ++ph;
    } else if (c == QLatin1Char('.')) {
      if (!pointSeen) {
        pointSeen = true;
        putLeadingDigits();
        if (!fracPart.isEmpty()) out += rs.DecimalSeparator;
      }
    } else if (c == QLatin1Char(',')) {
      // grouping was decided by the scan
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype close = s.indexOf(c, i + 1);
      const qsizetype end = close < 0 ? s.size() : close;
      out += s.mid(i + 1, end - i - 1);
      i = end;
    } else if (IsExponentAt(s, i)) {
      const QChar sign = s[i + 1];
      i += 2;
      int width = 0;
      while (i < s.size() && s[i] == QLatin1Char('0')) {
        ++width;
        ++i;
      }
      --i;
      if (!exponentDone) {
        exponentDone = true;
        out += c;
        if (exp10 < 0)
          out += QLatin1Char('-');
        else if (sign == QLatin1Char('+'))
          out += QLatin1Char('+');
        out += QStringLiteral("%1").arg(std::abs(exp10), std::min(width, 4), 10, QLatin1Char('0'));
      }
    } else {
      out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Readers

bool IsBlank(QChar c) { return c == QLatin1Char(' '); }

QStringView TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// A number as the runtime's text-to-float read it: blanks around, optional
// sign, digits with the regional decimal separator, optional exponent; no
// thousands separators.
bool ParseFloat(QStringView text, double& value) {
  const QStringView s = TrimBlanks(text);
  const QChar sep = Regional().DecimalSeparator;
  std::string c;
  c.reserve(static_cast<size_t>(s.size()) + 2);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    negative = s[i] == QLatin1Char('-');
    ++i;
  }
  int digits = 0;
  while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
    c.push_back(static_cast<char>(s[i].unicode()));
    ++digits;
    ++i;
  }
  if (i < s.size() && s[i] == sep) {
    c.push_back('.');
    ++i;
    while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
      c.push_back(static_cast<char>(s[i].unicode()));
      ++digits;
      ++i;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    c.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
      c.push_back(static_cast<char>(s[i].unicode()));
      ++i;
    }
    int expDigits = 0;
    while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
      c.push_back(static_cast<char>(s[i].unicode()));
      ++expDigits;
      ++i;
    }
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  if (c.front() == '.') c.insert(c.begin(), '0');
  double v = 0;
  const auto res = std::from_chars(c.data(), c.data() + c.size(), v);
  if (res.ec != std::errc() || res.ptr != c.data() + c.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

bool ParseInt(QStringView text, qint64& value) {
  const QStringView s = TrimBlanks(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    negative = s[i] == QLatin1Char('-');
    ++i;
  }
  bool hex = false;
  if (i < s.size() && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == QLatin1Char('0') &&
             (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  quint64 n = 0;
  const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
  for (; i < s.size(); ++i) {
    const ushort u = s[i].unicode();
    int d;
    if (u >= '0' && u <= '9')
      d = u - '0';
    else if (hex && u >= 'a' && u <= 'f')
      d = u - 'a' + 10;
    else if (hex && u >= 'A' && u <= 'F')
      d = u - 'A' + 10;
    else
      return false;
    if (hex) {
      // Hexadecimal fills all 64 bits, the top one being the sign.
      if (n >> 60) return false;
      n = n * 16 + static_cast<quint64>(d);
    } else {
      if (n > (limit - static_cast<quint64>(d)) / 10) return false;
      n = n * 10 + static_cast<quint64>(d);
    }
  }
  const qint64 v = static_cast<qint64>(n);
  value = negative ? static_cast<qint64>(0 - n) : v;
  return true;
}

// ---------------------------------------------------------------------------
// Date pictures

class DateTimeWriter {
 public:
  explicit DateTimeWriter(TDateTime value) : value_(value) {}

  QString Write(QStringView format) {
    if (format.isEmpty())
      Append(u"C", 0);
    else
      Append(format, 0);
    return out_;
  }

 private:
  void NeedDate() {
    if (!haveDate_) {
      DecodeDate(value_, year_, month_, day_);
      dow_ = DayOfWeek(value_);
      haveDate_ = true;
    }
  }
  void NeedTime() {
    if (!haveTime_) {
      DecodeTime(value_, hour_, minute_, second_, msec_);
      haveTime_ = true;
    }
  }
  void Number(int n, int width) { out_ += QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

  static bool StartsWithCI(QStringView s, qsizetype at, QStringView what) {
    return s.mid(at).startsWith(what, Qt::CaseInsensitive);
  }

  // Nested pictures (a "c" or "ddddd" expanding the regional ones) go one
  // level deep, as in the runtime.
  void Append(QStringView f, int level) {
    if (level >= 2) return;
    const FormatSettings& rs = Regional();
    QChar lastToken = QLatin1Char(' ');
    bool use12Hour = false;
    qsizetype i = 0;
    while (i < f.size()) {
      const QChar starter = f[i];
      ++i;
      QChar token = starter.toUpper();
      if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
        if (token == QLatin1Char('M') && lastToken == QLatin1Char('H')) token = QLatin1Char('N');
        lastToken = token;
      }
      auto count = [&]() {
        int n = 1;
        while (i < f.size() && f[i] == starter) {
          ++i;
          ++n;
        }
        return n;
      };
      switch (token.unicode()) {
        case 'Y': {
          const int n = count();
          NeedDate();
          if (n <= 2)
            Number(year_ % 100, 2);
          else
            Number(year_, 4);
          break;
        }
        case 'M': {
          const int n = count();
          NeedDate();
          if (n <= 2)
            Number(month_, n);
          else if (n == 3)
            out_ += rs.ShortMonthNames.value(month_ - 1);
          else
            out_ += rs.LongMonthNames.value(month_ - 1);
          break;
        }
        case 'D': {
          const int n = count();
          if (n <= 2) {
            NeedDate();
            Number(day_, n);
          } else if (n == 3) {
            NeedDate();
            out_ += rs.ShortDayNames.value(dow_ - 1);
          } else if (n == 4) {
            NeedDate();
            out_ += rs.LongDayNames.value(dow_ - 1);
          } else if (n == 5) {
            Append(rs.ShortDateFormat, level + 1);
          } else {
            Append(rs.LongDateFormat, level + 1);
          }
          break;
        }
        case 'H': {
          int n = count();
          NeedTime();
          // A twelve-hour marker before the next hour token switches the clock.
          bool quoted = false;
          for (qsizetype k = i; k < f.size(); ++k) {
            const QChar c = f[k];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
              quoted = !quoted;
            } else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
              if (StartsWithCI(f, k, u"am/pm") || StartsWithCI(f, k, u"a/p") ||
                  StartsWithCI(f, k, u"ampm"))
                use12Hour = true;
              break;
            } else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
              break;
            }
          }
          int h = hour_;
          if (use12Hour) {
            if (h == 0)
              h = 12;
            else if (h > 12)
              h -= 12;
          }
          Number(h, std::min(n, 2));
          break;
        }
        case 'N': {
          const int n = count();
          NeedTime();
          Number(minute_, std::min(n, 2));
          break;
        }
        case 'S': {
          const int n = count();
          NeedTime();
          Number(second_, std::min(n, 2));
          break;
        }
        case 'Z': {
          const int n = count();
          NeedTime();
          Number(msec_, std::min(n, 3));
          break;
        }
        case 'T': {
          const int n = count();
          Append(n == 1 ? rs.ShortTimeFormat : rs.LongTimeFormat, level + 1);
          break;
        }
        case 'A': {
          const qsizetype at = i - 1;
          if (StartsWithCI(f, at, u"am/pm")) {
            NeedTime();
            out_ += f.mid(hour_ >= 12 ? at + 3 : at, 2);
            i = at + 5;
            use12Hour = true;
          } else if (StartsWithCI(f, at, u"a/p")) {
            NeedTime();
            out_ += f.mid(hour_ >= 12 ? at + 2 : at, 1);
            i = at + 3;
            use12Hour = true;
          } else if (StartsWithCI(f, at, u"ampm")) {
            NeedTime();
            out_ += hour_ < 12 ? rs.TimeAMString : rs.TimePMString;
            i = at + 4;
            use12Hour = true;
          } else if (StartsWithCI(f, at, u"aaaa")) {
            NeedDate();
            out_ += rs.LongDayNames.value(dow_ - 1);
            i = at + 4;
          } else if (StartsWithCI(f, at, u"aaa")) {
            NeedDate();
            out_ += rs.ShortDayNames.value(dow_ - 1);
            i = at + 3;
          } else {
            out_ += starter;
          }
          break;
        }
        case 'C': {
          count();
          Append(rs.ShortDateFormat, level + 1);
          NeedTime();
          if (hour_ != 0 || minute_ != 0 || second_ != 0) {
            out_ += QLatin1Char(' ');
            Append(rs.LongTimeFormat, level + 1);
          }
          break;
        }
        case '/':
          if (!rs.DateSeparator.isNull()) out_ += rs.DateSeparator;
          break;
        case ':':
          if (!rs.TimeSeparator.isNull()) out_ += rs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          const qsizetype close = f.indexOf(starter, i);
          const qsizetype end = close < 0 ? f.size() : close;
          out_ += f.mid(i, end - i);
          i = close < 0 ? f.size() : close + 1;
          break;
        }
        default:
          out_ += starter;
      }
    }
  }

  TDateTime value_;
  QString out_;
  bool haveDate_ = false, haveTime_ = false;
  int year_ = 0, month_ = 0, day_ = 0, dow_ = 1;
  int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

// ---------------------------------------------------------------------------
// Date and time readers (positions move past what was read)

void ScanBlanks(QStringView s, qsizetype& pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
}

bool ScanNumber(QStringView s, qsizetype& pos, int& number, int& length) {
  ScanBlanks(s, pos);
  qsizetype i = pos;
  int n = 0;
  while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9' && n < 1000) {
    n = n * 10 + (s[i].unicode() - '0');
    ++i;
  }
  if (i == pos) return false;
  length = static_cast<int>(i - pos);
  pos = i;
  number = n;
  return true;
}

bool ScanChar(QStringView s, qsizetype& pos, QChar ch) {
  qsizetype i = pos;
  ScanBlanks(s, i);
  if (i < s.size() && s[i] == ch) {
    pos = i + 1;
    return true;
  }
  return false;
}

bool ScanString(QStringView s, qsizetype& pos, const QString& symbol) {
  if (symbol.isEmpty()) return false;
  qsizetype i = pos;
  ScanBlanks(s, i);
  if (s.mid(i).startsWith(symbol, Qt::CaseInsensitive)) {
    pos = i + symbol.size();
    return true;
  }
  return false;
}

enum class DateOrder { MDY, DMY, YMD };

DateOrder GetDateOrder(const QString& format) {
  for (const QChar c : format) {
    switch (c.toUpper().unicode()) {
      case 'E':
      case 'Y':
        return DateOrder::YMD;
      case 'M':
        return DateOrder::MDY;
      case 'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

bool ScanDate(QStringView s, qsizetype& pos, TDateTime& date) {
  const FormatSettings& rs = Regional();
  const DateOrder order = GetDateOrder(rs.ShortDateFormat);
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  int y = 0, m = 0, d = 0;
  if (!(ScanNumber(s, pos, n1, l1) && ScanChar(s, pos, rs.DateSeparator) &&
        ScanNumber(s, pos, n2, l2)))
    return false;
  // Only two-digit or missing years need today's year (reading the clock
  // for every parsed date costs a time-zone lookup).
  auto currentYear = [] { return QDate::currentDate().year(); };
  if (ScanChar(s, pos, rs.DateSeparator)) {
    if (!ScanNumber(s, pos, n3, l3)) return false;
    int yearLength = l3;
    switch (order) {
      case DateOrder::MDY:
        y = n3, m = n1, d = n2;
        break;
      case DateOrder::DMY:
        y = n3, m = n2, d = n1;
        break;
      case DateOrder::YMD:
        y = n1, m = n2, d = n3, yearLength = l1;
        break;
    }
    if (yearLength <= 2) {
      const int window = rs.TwoDigitYearCenturyWindow;
      const int centuryBase = currentYear() - window;
      y += centuryBase / 100 * 100;
      if (window > 0 && y < centuryBase) y += 100;
    }
  } else {
    y = currentYear();
    if (order == DateOrder::MDY)
      d = n2, m = n1;
    else
      d = n1, m = n2;
  }
  ScanChar(s, pos, rs.DateSeparator);
  ScanBlanks(s, pos);
  return TryEncodeDate(y, m, d, date);
}

bool ScanTime(QStringView s, qsizetype& pos, TDateTime& time) {
  const FormatSettings& rs = Regional();
  int baseHour = -1;
  static const QString kAM = QStringLiteral("AM"), kPM = QStringLiteral("PM");
  if (ScanString(s, pos, rs.TimeAMString) || ScanString(s, pos, kAM))
    baseHour = 0;
  else if (ScanString(s, pos, rs.TimePMString) || ScanString(s, pos, kPM))
    baseHour = 12;
  if (baseHour >= 0) ScanBlanks(s, pos);
  int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
  if (!ScanNumber(s, pos, hour, length)) return false;
  if (ScanChar(s, pos, rs.TimeSeparator)) {
    if (!ScanNumber(s, pos, minute, length)) return false;
    if (ScanChar(s, pos, rs.TimeSeparator)) {
      if (!ScanNumber(s, pos, second, length)) return false;
      // Milliseconds follow the regional decimal separator; a "." is read too.
      if (ScanChar(s, pos, rs.DecimalSeparator) || ScanChar(s, pos, QLatin1Char('.'))) {
        if (!ScanNumber(s, pos, msec, length)) return false;
      }
    }
  }
  if (baseHour < 0) {
    if (ScanString(s, pos, rs.TimeAMString) || ScanString(s, pos, kAM))
      baseHour = 0;
    else if (ScanString(s, pos, rs.TimePMString) || ScanString(s, pos, kPM))
      baseHour = 12;
  }
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  ScanBlanks(s, pos);
  if (hour > 23 || minute > 59 || second > 59 || msec > 999) return false;
  time = EncodeTime(hour, minute, second, msec);
  return true;
}

[[noreturn]] void ConvertError(QString (*texto)(const QString&), const QString& text) {
  throw EConvertError(texto(text));
}

}  // namespace

FormatSettings& Regional() {
  static FormatSettings settings = BrazilianDefaults();
  return settings;
}

void ResetRegional() { Regional() = BrazilianDefaults(); }

// ---------------------------------------------------------------------------

QString FormatFloat(const QString& format, double value) {
  if (!std::isfinite(value)) return SpecialValue(value);
  if (format.isEmpty()) return GeneralText(value, 15);
  const QList<QStringView> sections = SplitSections(format);
  int used = 0;
  QStringView section = PickSection(sections, value > 0 ? 0 : value < 0 ? 1 : 2, used);
  if (section.isEmpty()) return GeneralText(value, 15);
  Picture pic = ScanSection(section);
  Decimal dec = pic.scientific ? ToDecimal(value, std::max(pic.digitCount, 1), 9999)
                               : ToDecimal(value, 15, pic.DecimalPlaces());
  if (!pic.scientific && dec.exponent > 18) return GeneralText(value, 15);
  if (dec.IsZero() && used != 2) {
    // Rounded to nothing: written by the zero section, without a sign.
    section = PickSection(sections, 2, used);
    pic = ScanSection(section);
  }
  const bool minus = value < 0 && used == 0 && !dec.IsZero();
  return ApplySection(section, pic, dec, minus);
}

QString FloatToStr(double value) { return GeneralText(value, 15); }

QString TextoNumeroInvalido(const QString& text) {
  return QStringLiteral("'%1' não é um número válido.").arg(text);
}
QString TextoInteiroInvalido(const QString& text) {
  return QStringLiteral("'%1' não é um número inteiro válido.").arg(text);
}
QString TextoDataInvalida(const QString& text) { return QStringLiteral("'%1' não é uma data válida.").arg(text); }
QString TextoHoraInvalida(const QString& text) { return QStringLiteral("'%1' não é uma hora válida.").arg(text); }
QString TextoDataHoraInvalida(const QString& text) {
  return QStringLiteral("'%1' não é uma data e hora válida.").arg(text);
}

namespace {
// An integer part grouped by thousands: one to three digits, the first not
// a zero, then groups of the separator and three digits.
bool AgrupadoPorMilhar(QStringView inteiro, QChar separador) {
  const QList<QStringView> grupos = inteiro.split(separador);
  if (grupos.size() < 2 || grupos.first().isEmpty() || grupos.first().size() > 3 || grupos.first()[0] == u'0') return false;
  for (qsizetype g = 1; g < grupos.size(); ++g)
    if (grupos[g].size() != 3) return false;
  return true;
}
}  // namespace

std::optional<QString> NumeroDigitado(const QString& text) {
  const QChar decimal = Regional().DecimalSeparator;
  const QChar outro = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
  const QChar milhar = Regional().ThousandSeparator;
  const QString t = text.trimmed();
  qsizetype inicio = 0;
  if (!t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))) inicio = 1;
  const QStringView corpo = QStringView(t).mid(inicio);
  qsizetype nDecimal = 0, nOutro = 0;
  for (QChar c : corpo) {
    if (c == decimal) ++nDecimal;
    else if (c == outro) ++nOutro;
    else if (c.unicode() < '0' || c.unicode() > '9') return text;
  }
  if (nOutro == 0) {
    if (nDecimal <= 1) return t;
    return std::nullopt;
  }
  const QString sinal = t.left(inicio);
  if (nDecimal > 0) {
    // Both marks: the last one separates the decimals, once; the other
    // groups what comes before it.
    const qsizetype ultimoDecimal = corpo.lastIndexOf(decimal), ultimoOutro = corpo.lastIndexOf(outro);
    const QChar separa = ultimoDecimal > ultimoOutro ? decimal : outro;
    const QChar agrupa = separa == decimal ? outro : decimal;
    if ((separa == decimal ? nDecimal : nOutro) != 1) return std::nullopt;
    const qsizetype p = corpo.indexOf(separa);
    if (!AgrupadoPorMilhar(corpo.left(p), agrupa)) return std::nullopt;
    QString inteiro = corpo.left(p).toString();
    inteiro.remove(agrupa);
    return sinal + inteiro + decimal + corpo.mid(p + 1).toString();
  }
  // The other mark alone: thousands when it groups by three (and it is the
  // thousands separator), a decimal point when it stands once.
  if (outro == milhar && AgrupadoPorMilhar(corpo, outro)) {
    QString inteiro = corpo.toString();
    inteiro.remove(outro);
    return sinal + inteiro;
  }
  if (nOutro == 1) {
    QString r = corpo.toString();
    r.replace(outro, decimal);
    return sinal + r;
  }
  return std::nullopt;
}

bool TryStrToFloat(const QString& text, double& value) { return ParseFloat(text, value); }
bool TryStrToFloat(QStringView text, double& value) { return ParseFloat(text, value); }

double StrToFloat(const QString& text) {
  double v = 0;
  if (!ParseFloat(text, v)) ConvertError(TextoNumeroInvalido, text);
  return v;
}

double StrToFloatDef(const QString& text, double def) {
  double v = 0;
  return ParseFloat(text, v) ? v : def;
}

QString IntToStr(qint64 value) { return QString::number(value); }

bool TryStrToInt(const QString& text, qint64& value) { return ParseInt(text, value); }
bool TryStrToInt(QStringView text, qint64& value) { return ParseInt(text, value); }

qint64 StrToInt(const QString& text) {
  qint64 v = 0;
  if (!ParseInt(text, v)) ConvertError(TextoInteiroInvalido, text);
  return v;
}

qint64 StrToIntDef(const QString& text, qint64 def) {
  qint64 v = 0;
  return ParseInt(text, v) ? v : def;
}

namespace {
double ToCurrency(double value) {
  if (!std::isfinite(value)) return value;
  // Four places, halves to even (the default rounding of the currency type).
  if (std::fabs(value) >= 9.0e14) return std::nearbyint(value * 10000.0) / 10000.0;
  return num::Decimal::De(value).ArredondaPar(4).Valor();
}
}  // namespace

QString CurrToStr(double value) { return GeneralText(ToCurrency(value), 15); }

QString FormatCurr(const QString& format, double value) {
  return FormatFloat(format, ToCurrency(value));
}

// ---------------------------------------------------------------------------

QString FormatDateTime(const QString& format, TDateTime value) {
  return DateTimeWriter(value).Write(format);
}

QString DateToStr(TDateTime value) { return FormatDateTime(Regional().ShortDateFormat, value); }

QString TimeToStr(TDateTime value) { return FormatDateTime(Regional().LongTimeFormat, value); }

QString DateTimeToStr(TDateTime value) { return FormatDateTime(QString(), value); }

bool TryStrToDate(const QString& text, TDateTime& value) {
  qsizetype pos = 0;
  TDateTime d = 0;
  if (!ScanDate(text, pos, d) || pos < text.size()) return false;
  value = d;
  return true;
}

bool TryStrToTime(const QString& text, TDateTime& value) { return TryStrToTime(QStringView(text), value); }

bool TryStrToTime(QStringView text, TDateTime& value) {
  qsizetype pos = 0;
  TDateTime t = 0;
  if (!ScanTime(text, pos, t) || pos < text.size()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value) { return TryStrToDateTime(QStringView(text), value); }

bool TryStrToDateTime(QStringView text, TDateTime& value) {
  qsizetype pos = 0;
  TDateTime d = 0, t = 0;
  if (ScanDate(text, pos, d) && (pos >= text.size() || (ScanTime(text, pos, t) && pos >= text.size()))) {
    value = d >= 0 ? d + t : d - t;
    return true;
  }
  return TryStrToTime(text, value);
}

TDateTime StrToDate(const QString& text) {
  TDateTime v = 0;
  if (!TryStrToDate(text, v)) ConvertError(TextoDataInvalida, text);
  return v;
}

TDateTime StrToTime(const QString& text) {
  TDateTime v = 0;
  if (!TryStrToTime(text, v)) ConvertError(TextoHoraInvalida, text);
  return v;
}

TDateTime StrToDateTime(const QString& text) {
  TDateTime v = 0;
  if (!TryStrToDateTime(text, v)) ConvertError(TextoDataHoraInvalida, text);
  return v;
}

}  // namespace os

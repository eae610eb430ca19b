#include "platform/xlsread/ExcelMask.h"

#include <QStringList>

#include "platform/xlsread/XLSReadError.h"

namespace xlsread {

void TExcelMask::Parse(const QString& format) {
  if (format.size() >= 256) throw EXLSReadError(QStringLiteral("Format string more than 255 characthers"));
  format_ = format;
  sections_ = {};
  // Sections are cut at every ";" outside double quotes; a fifth section
  // and beyond is not kept.
  QString current;
  int section = 0;
  bool quoted = false;
  auto close = [&] {
    if (section < 4 && !current.isEmpty()) sections_[static_cast<size_t>(section)] = ParseSection(current);
    current.clear();
    ++section;
  };
  for (const QChar c : format) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(';') && !quoted) {
      close();
      continue;
    }
    current += c;
  }
  close();
}

bool TExcelMask::IsDate() const { return sections_[0].has_value() && sections_[0]->dateTime; }

TExcelMask::Section TExcelMask::ParseSection(const QString& text) {
  Section s;
  s.text = text;
  bool marked = false;
  // The first digit placeholder or decimal point of the section: '0' for a
  // placeholder, '.' for the point, nothing yet.
  QChar firstNumeric;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case '"': {
        const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
        i = end < 0 ? n : end;
        break;
      }
      case '\\':
      case '_':
        ++i;  // the next character is literal
        break;
      case '*':
        break;
      case 'a':
      case 'A':
        // Twelve-hour markers are read whole, so that their letters mark nothing.
        if (text.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) i += 4;
        else if (text.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) i += 2;
        break;
      case '[': {
        const qsizetype end = text.indexOf(QLatin1Char(']'), i + 1);
        const QString inside = text.mid(i + 1, end < 0 ? -1 : end - i - 1).toUpper();
        static const QStringList elapsed = {QStringLiteral("H"), QStringLiteral("HH"), QStringLiteral("M"),
                                            QStringLiteral("MM"), QStringLiteral("S"), QStringLiteral("SS")};
        if (elapsed.contains(inside)) marked = true;
        i = end < 0 ? n : end;
        break;
      }
      case 'd':
      case 'h':
      case 'm':
      case 's':
      case 'y':
        marked = true;
        while (i + 1 < n && text[i + 1] == c) ++i;
        break;
      case '#':
      case '0':
      case '?':
        if (firstNumeric.isNull()) firstNumeric = QLatin1Char('0');
        break;
      case '.':
        if (firstNumeric.isNull()) firstNumeric = QLatin1Char('.');
        break;
      default:
        break;  // a literal ("a/p" and "AM/PM" included)
    }
  }
  s.dateTime = marked && firstNumeric != QLatin1Char('0');
  return s;
}

}  // namespace xlsread

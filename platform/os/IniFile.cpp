#include "platform/os/IniFile.h"

#include <QFile>

#include "platform/os/Codec.h"
#include "platform/os/Regional.h"

namespace os {

namespace {

bool IsIniBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString TrimIniBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsIniBlank(s[b])) ++b;
  while (e > b && IsIniBlank(s[e - 1])) --e;
  return s.mid(b, e - b).toString();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One line of the file as the profile rules see it.
struct Line {
  enum Kind { Other, Section, Entry } kind = Other;
  QString name;   // section or key name, trimmed
  QString value;  // value of an entry, trimmed
};

Line Parse(const QString& text) {
  Line l;
  const QString t = TrimIniBlanks(text);
  if (t.startsWith(QLatin1Char('['))) {
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close > 0) {
      l.kind = Line::Section;
      l.name = TrimIniBlanks(QStringView(t).mid(1, close - 1));
    }
    return l;
  }
  if (t.startsWith(QLatin1Char(';'))) return l;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  if (eq < 0) return l;
  l.kind = Line::Entry;
  l.name = TrimIniBlanks(QStringView(t).left(eq));
  l.value = TrimIniBlanks(QStringView(t).mid(eq + 1));
  return l;
}

// The file's lines with their reading; kept in memory for one call only.
struct Document {
  QStringList text;
  QList<Line> lines;
  bool unreadable = false;  // the file exists but could not be read

  // A file that cannot be read reads as empty, as profile files do; a change
  // to it is refused rather than written over contents never seen.
  Document(const QString& path, bool forWrite) {
    if (QFile::exists(path)) {
      try {
        text = ReadTextLines(path);
      } catch (const Exception&) {
        if (forWrite) throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path));
        unreadable = true;
      }
    }
    lines.reserve(text.size());
    for (const QString& t : text) lines.append(Parse(t));
  }

  // Index of the first header of the section, -1 when absent.
  qsizetype FindSection(const QString& section) const {
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && SameName(lines[i].name, section)) return i;
    return -1;
  }
  // One past the last line belonging to the section that starts at `header`.
  qsizetype SectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
  }
  qsizetype FindKey(const QString& section, const QString& key) const {
    const qsizetype h = FindSection(section);
    if (h < 0) return -1;
    const qsizetype end = SectionEnd(h);
    for (qsizetype i = h + 1; i < end; ++i)
      if (lines[i].kind == Line::Entry && SameName(lines[i].name, key)) return i;
    return -1;
  }
  QStringList Keys(const QString& section) const {
    QStringList keys;
    const qsizetype h = FindSection(section);
    if (h < 0) return keys;
    const qsizetype end = SectionEnd(h);
    for (qsizetype i = h + 1; i < end; ++i)
      if (lines[i].kind == Line::Entry) keys.append(lines[i].name);
    return keys;
  }
  void Insert(qsizetype at, const QString& t) {
    text.insert(at, t);
    lines.insert(at, Parse(t));
  }
  void Remove(qsizetype at, qsizetype count) {
    text.remove(at, count);
    lines.remove(at, count);
  }
  void Save(const QString& path) const {
    try {
      WriteTextLines(path, text);
    } catch (const Exception&) {
      throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path));
    }
  }
};

// A line break inside a name or value would start a new line of the file,
// that is a key or section nobody wrote: it is stored as a blank.
QString OneLine(QString s) {
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

void SetValue(Document& doc, const QString& section, const QString& key, const QString& value) {
  const QString sec = OneLine(section), name = OneLine(key), val = OneLine(value);
  const qsizetype h = doc.FindSection(sec);
  if (h < 0) {
    doc.Insert(doc.text.size(), QLatin1Char('[') + sec + QLatin1Char(']'));
    doc.Insert(doc.text.size(), name + QLatin1Char('=') + val);
  } else {
    const qsizetype i = doc.FindKey(sec, name);
    if (i >= 0) {
      doc.text[i] = doc.lines[i].name + QLatin1Char('=') + val;
      doc.lines[i] = Parse(doc.text[i]);
    } else {
      // After the section's last non-blank line, so that blank lines
      // separating it from the next section stay where they are.
      qsizetype at = doc.SectionEnd(h);
      while (at > h + 1 && TrimIniBlanks(doc.text[at - 1]).isEmpty()) --at;
      doc.Insert(at, name + QLatin1Char('=') + val);
    }
  }
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const Document doc(path_, false);
  const qsizetype i = doc.FindKey(section, key);
  return i < 0 ? def : doc.lines[i].value;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  Document doc(path_, true);
  SetValue(doc, section, key, value);
  doc.Save(path_);
}

qint64 IniFile::ReadInteger(const QString& section, const QString& key, qint64 def) const {
  QString s = ReadString(section, key, QString());
  if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X')))
    s = QLatin1Char('$') + s.mid(2);
  return StrToIntDef(s, def);
}

void IniFile::WriteInteger(const QString& section, const QString& key, qint64 value) {
  WriteString(section, key, IntToStr(value));
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  return Document(path_, false).FindKey(section, key) >= 0;
}

QStringList IniFile::ReadSection(const QString& section) const { return Document(path_, false).Keys(section); }

QStringList IniFile::ReadSections() const {
  const Document doc(path_, false);
  QStringList names;
  for (const Line& l : doc.lines)
    if (l.kind == Line::Section) names.append(l.name);
  return names;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  const Document doc(path_, false);
  QStringList out;
  const qsizetype h = doc.FindSection(section);
  if (h < 0) return out;
  const qsizetype end = doc.SectionEnd(h);
  for (qsizetype i = h + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Entry) out.append(doc.lines[i].name + QLatin1Char('=') + doc.lines[i].value);
  return out;
}

void IniFile::EraseSection(const QString& section) {
  Document doc(path_, true);
  const qsizetype h = doc.FindSection(section);
  if (h < 0) return;
  doc.Remove(h, doc.SectionEnd(h) - h);
  doc.Save(path_);
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  Document doc(path_, true);
  const qsizetype i = doc.FindKey(section, key);
  if (i < 0) return;
  doc.Remove(i, 1);
  doc.Save(path_);
}

}  // namespace os

namespace os {

struct IniMemory::Doc : Document {
  using Document::Document;
};

IniMemory::IniMemory(QString path) : path_(std::move(path)), doc_(std::make_unique<Doc>(path_, false)) {}
IniMemory::~IniMemory() = default;

QString IniMemory::ReadString(const QString& section, const QString& key, const QString& def) const {
  const qsizetype i = doc_->FindKey(section, key);
  return i < 0 ? def : doc_->lines[i].value;
}

void IniMemory::WriteString(const QString& section, const QString& key, const QString& value) {
  SetValue(*doc_, section, key, value);
  modified_ = true;
}

bool IniMemory::SectionExists(const QString& section) const { return !doc_->Keys(section).isEmpty(); }

void IniMemory::Save() {
  // Contents never seen are not written over.
  if (doc_->unreadable) throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path_));
  doc_->Save(path_);
  modified_ = false;
}

}  // namespace os

#pragma once
// An INI file read and written the way Windows profile files behave: section
// and key names compare without regard to case, the first of duplicated
// sections or keys wins, blanks around names and values are dropped, lines
// that are not "key=value" (comments, blanks) are kept as they are when the
// file is rewritten. The text is Windows-1252; written lines end in CR LF.
// Every call reads the file afresh and every change is written at once
// (atomically: a temporary file renamed over the old one). A missing file
// reads as empty.
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/Exception.h"

namespace os {

// A change that could not be written: "Unable to write to <path>".
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class IniFile {
 public:
  explicit IniFile(QString path);

  const QString& FileName() const { return path_; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  // Decimal, or hexadecimal as "$1A" or "0x1A"; def when absent or not a number.
  qint64 ReadInteger(const QString& section, const QString& key, qint64 def) const;
  void WriteInteger(const QString& section, const QString& key, qint64 value);
  bool ReadBool(const QString& section, const QString& key, bool def) const;  // non-zero is true
  void WriteBool(const QString& section, const QString& key, bool value);     // "1" / "0"

  bool SectionExists(const QString& section) const;   // the section holds at least one key
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;        // key names, in file order
  QStringList ReadSections() const;                             // section names, in file order
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines
  void EraseSection(const QString& section);  // the section header and all its lines
  void DeleteKey(const QString& section, const QString& key);

 private:
  QString path_;
};

// The whole file read once and kept in memory, by the same rules: reads
// answer from memory and changes stay there until Save() replaces the file
// whole (a temporary file renamed over it). Whoever reads or writes many
// keys reads the file once, and a crash while saving leaves either the old
// file or the new one.
class IniMemory {
 public:
  explicit IniMemory(QString path);  // a missing or unreadable file reads as empty
  ~IniMemory();
  IniMemory(const IniMemory&) = delete;
  IniMemory& operator=(const IniMemory&) = delete;

  const QString& FileName() const { return path_; }
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  bool SectionExists(const QString& section) const;  // the section holds at least one key
  bool Modified() const { return modified_; }
  // EIniFileException when the file cannot be written, or when it existed
  // but could not be read.
  void Save();

 private:
  struct Doc;
  QString path_;
  std::unique_ptr<Doc> doc_;
  bool modified_ = false;
};

}  // namespace os

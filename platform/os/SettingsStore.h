#pragma once
// The per-user settings of the workstation (last login, printer choices, card
// payment, ...), grouped in sections such as "VEX" and "TEF". They live in an
// INI file in the user's configuration folder, "datavarro/registro.ini"; the
// environment variable DATAVARRO_CONFIG may name another folder for the file.
// This layer stores only what its callers hand it.
#include <QString>

namespace os {

class SettingsStore {
 public:
  static QString FilePath();  // the file in use (its folder is created on the first write)

  static QString ReadString(const QString& section, const QString& name, const QString& def = QString());
  static void WriteString(const QString& section, const QString& name, const QString& value);
  static qint64 ReadInteger(const QString& section, const QString& name, qint64 def = 0);
  static void WriteInteger(const QString& section, const QString& name, qint64 value);
  static bool ReadBool(const QString& section, const QString& name, bool def = false);
  static void WriteBool(const QString& section, const QString& name, bool value);
  static bool ValueExists(const QString& section, const QString& name);
  static bool SectionExists(const QString& section);  // the section holds at least one value
  static void DeleteValue(const QString& section, const QString& name);
};

}  // namespace os

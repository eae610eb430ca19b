/*
 * Forwards typed reads and writes of settings to an INI file. Each call works out the path again
 * and builds a temporary IniFile on it, so this layer keeps no state between calls and a changed
 * environment variable counts from the next call. Writes first make sure the folder exists, while
 * reads, existence checks and deletions skip that step.
 */
#include "platform/os/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/os/IniFile.h"
#include "platform/os/PrivateFiles.h"

namespace os {

namespace {

IniFile Store() { return IniFile(SettingsStore::FilePath()); }

IniFile StoreForWrite() {
  const QString path = SettingsStore::FilePath();
  const QString folder = QFileInfo(path).absolutePath();
  // The folder must exist before the IniFile is built; on failure the exception leaves the Write
  // method before any value is handed over.
  if (!MakePrivatePath(folder))
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path));
  return IniFile(path);
}

}  // namespace

QString SettingsStore::FilePath() {
  const QString folder = qEnvironmentVariable("DATAVARRO_CONFIG");
  // An unset variable and an empty one both fall through to the default location. cleanPath drops
  // a trailing slash, so "/tmp/cfg/" gives "/tmp/cfg/registro.ini".
  if (!folder.isEmpty()) return QDir::cleanPath(folder) + QStringLiteral("/registro.ini");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/datavarro/registro.ini");
}

QString SettingsStore::ReadString(const QString& section, const QString& name, const QString& def) {
  return Store().ReadString(section, name, def);
}

void SettingsStore::WriteString(const QString& section, const QString& name, const QString& value) {
  StoreForWrite().WriteString(section, name, value);
}

qint64 SettingsStore::ReadInteger(const QString& section, const QString& name, qint64 def) {
  return Store().ReadInteger(section, name, def);
}

void SettingsStore::WriteInteger(const QString& section, const QString& name, qint64 value) {
  StoreForWrite().WriteInteger(section, name, value);
}

bool SettingsStore::ReadBool(const QString& section, const QString& name, bool def) {
  return Store().ReadBool(section, name, def);
}

void SettingsStore::WriteBool(const QString& section, const QString& name, bool value) {
  StoreForWrite().WriteBool(section, name, value);
}

bool SettingsStore::ValueExists(const QString& section, const QString& name) {
  return Store().ValueExists(section, name);
}

bool SettingsStore::SectionExists(const QString& section) { return Store().SectionExists(section); }

void SettingsStore::DeleteValue(const QString& section, const QString& name) {
  // Goes through Store(), so deleting never creates the folder.
  Store().DeleteKey(section, name);
}

}  // namespace os

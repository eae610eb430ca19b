#include "platform/db/Aliases.h"

#include <QDir>
#include <QFileInfo>

#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"

namespace db {

QString AliasesFile() { return os::ProgramFile(QStringLiteral("Aliases.ini")); }

QStringList AliasNames() {
  if (!QFileInfo::exists(AliasesFile())) return {};
  return os::IniFile(AliasesFile()).ReadSections();
}

bool AliasExists(const QString& alias) {
  for (const QString& a : AliasNames())
    if (a.compare(alias, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString AliasParam(const QString& alias, const QString& key) {
  return os::IniFile(AliasesFile()).ReadString(alias, key, QString());
}

ConnectionParams AliasParams(const QString& alias) {
  if (!AliasExists(alias)) throw EDatabaseError(QStringLiteral("Alias %1 não encontrado.").arg(alias));
  os::IniFile ini(AliasesFile());
  ConnectionParams p;
  const QString driver = ini.ReadString(alias, QStringLiteral("DRIVER"), QStringLiteral("SQLITE")).trimmed().toUpper();
  if (driver == QLatin1String("SQLITE")) {
    p.engine = Engine::SQLite;
    const QString file = ini.ReadString(alias, QStringLiteral("DATABASE"), QStringLiteral("datavarro.db"));
    p.database = QDir::isAbsolutePath(file) ? file : os::ProgramFile(file);
  } else if (driver == QLatin1String("POSTGRESQL")) {
    p.engine = Engine::PostgreSQL;
    p.database = ini.ReadString(alias, QStringLiteral("DATABASE"), QString());
    p.host = ini.ReadString(alias, QStringLiteral("SERVER"), QStringLiteral("localhost"));
    p.port = static_cast<int>(ini.ReadInteger(alias, QStringLiteral("PORT"), 5432));
    p.user = ini.ReadString(alias, QStringLiteral("USER NAME"), QString());
    p.schema = ini.ReadString(alias, QStringLiteral("SCHEMA"), QString());
  } else {
    throw EDatabaseError(QStringLiteral("Alias %1: controlador %2 não suportado.").arg(alias, driver));
  }
  return p;
}

QStringList EnsureEmbeddedAlias() {
  if (!QFileInfo::exists(AliasesFile())) {
    os::IniFile ini(AliasesFile());
    ini.WriteString(QLatin1String(kEmbeddedAlias), QStringLiteral("DRIVER"), QStringLiteral("SQLITE"));
    ini.WriteString(QLatin1String(kEmbeddedAlias), QStringLiteral("DATABASE"), QStringLiteral("datavarro.db"));
  }
  return AliasNames();
}

}  // namespace db

#include "platform/os/ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/os/PrivateFiles.h"

namespace os {

QString ProgramFolder() {
  QString folder = qEnvironmentVariable("DATAVARRO_HOME");
  if (folder.isEmpty()) {
    // GenericDataLocation follows XDG_DATA_HOME, ~/.local/share by default.
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/datavarro");
    MakePrivatePath(folder);  // it holds the database and the settings: the user's alone
  } else if (!QDir(folder).exists()) {
    // A folder named in the environment that does not exist yet is made,
    // the user's alone like the default one; an existing one is left as is.
    MakePrivatePath(folder);
  }
  return QDir::cleanPath(folder);  // also drops a trailing separator
}

QString ProgramFile(const QString& name) {
  const QString folder = ProgramFolder();
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace os

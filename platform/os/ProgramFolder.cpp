#include "platform/os/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace os {

QString ProgramFolder() {
  QString folder = qEnvironmentVariable("DATAVARRO_HOME");
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return QDir::cleanPath(folder);  // also drops a trailing separator
}

QString ProgramFile(const QString& name) {
  const QString folder = ProgramFolder();
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace os

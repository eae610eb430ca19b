#include "platform/os/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace os {

bool MakePrivatePath(const QString& folder) {
  const QString path = QDir::cleanPath(QDir(folder).absolutePath());
  if (QFileInfo(path).isDir()) return true;
  // The missing folders, from the top down.
  QStringList missing;
  for (QString p = path; !QFileInfo::exists(p);) {
    missing.prepend(p);
    const QString up = QFileInfo(p).path();
    if (up == p) break;
    p = up;
  }
  for (const QString& m : missing) {
    if (!QDir().mkdir(m, kPrivateFolderMode) && !QFileInfo(m).isDir()) return false;
    // The umask may have taken bits away: set the mode exactly.
    QFile::setPermissions(m, kPrivateFolderMode);
  }
  return QFileInfo(path).isDir();
}

bool OpenPrivate(QFile& file, QIODevice::OpenMode mode) {
  const bool existed = file.exists();
  if (!file.open(mode, kPrivateFileMode)) return false;
  if (!existed) file.setPermissions(kPrivateFileMode);
  return true;
}

bool OpenPrivate(QSaveFile& file) {
  const bool existed = QFileInfo::exists(file.fileName());
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The temporary file becomes the target: give it the mode before any
  // byte is written.
  if (!existed) file.setPermissions(kPrivateFileMode);
  return true;
}

void CreatePrivateFile(const QString& path) {
  if (path.isEmpty() || QFileInfo::exists(path)) return;
  QFile file(path);
  if (OpenPrivate(file, QIODevice::WriteOnly | QIODevice::NewOnly)) file.close();
}

}  // namespace os

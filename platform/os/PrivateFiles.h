#pragma once
// Files and folders the program creates (the database, the aliases file, the
// settings file, the import's INI files and log, the SQL dumps) belong to the
// user who runs it: a new file gets mode 0600 and a new folder 0700,
// whatever the process umask. A file or folder that already exists keeps
// its mode.
#include <QFile>
#include <QString>

class QSaveFile;

namespace os {

constexpr QFileDevice::Permissions kPrivateFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions kPrivateFolderMode = kPrivateFileMode | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Creates the folder and every missing folder above it, each new one 0700;
// false when the folder does not exist afterwards.
bool MakePrivatePath(const QString& folder);

// Opens the file; when the mode may create it and it was missing, it is
// created 0600.
bool OpenPrivate(QFile& file, QIODevice::OpenMode mode);

// Opens a file that is written whole (a temporary file renamed over the
// target at commit): a new target comes out 0600, an existing one keeps
// its mode.
bool OpenPrivate(QSaveFile& file);

// Creates an empty file 0600 when it is missing, before a library that
// would create it under the umask opens it (the embedded database).
void CreatePrivateFile(const QString& path);

}  // namespace os

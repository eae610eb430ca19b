#pragma once
// The folder of the program's own files (aliases, INI files, logs): the
// executable's folder, or the folder named by the environment variable
// DATAVARRO_HOME when it is set (tests, packaged installs).
#include <QString>

namespace os {

QString ProgramFolder();                    // without a trailing separator
QString ProgramFile(const QString& name);   // ProgramFolder() + "/" + name

}  // namespace os

#pragma once
// The folder of the program's own files (aliases, embedded database, INI
// files, logs): the folder named by the environment variable DATAVARRO_HOME
// when it is set (tests, packaged installs), otherwise the user's data
// folder "datavarro" under XDG_DATA_HOME (~/.local/share/datavarro), so that
// the data survives a rebuild or a new copy of the program. It is created
// when missing.
#include <QString>

namespace os {

QString ProgramFolder();                    // without a trailing separator
QString ProgramFile(const QString& name);   // ProgramFolder() + "/" + name

}  // namespace os

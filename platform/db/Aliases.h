#pragma once
// Named database aliases, kept as sections of the aliases file in the
// program folder: DRIVER (SQLITE or POSTGRESQL), DATABASE (file path for
// SQLite, relative paths counting from the program folder; database name for
// PostgreSQL), SERVER, PORT, "USER NAME", and any further key a caller reads.
// No password is kept here: it comes from the login or from PostgreSQL's own
// password file.
#include <QString>
#include <QStringList>

#include "platform/db/Connection.h"

namespace db {

QString AliasesFile();   // ProgramFile("Aliases.ini")
QStringList AliasNames();
bool AliasExists(const QString& alias);
QString AliasParam(const QString& alias, const QString& key);  // "" when absent
// The database users the login switches a level-101 user to: the test one
// when the connection's user name contains "_TESTE", otherwise the system
// one. Both are empty unless the alias names them, and then nothing is
// switched.
constexpr const char* kAliasUsuarioSistema = "SYSTEM USER NAME";
constexpr const char* kAliasUsuarioTeste = "TEST USER NAME";
ConnectionParams AliasParams(const QString& alias);           // throws when the alias is unknown

// The embedded default: with no aliases file, writes one alias "DATAVARRO"
// on the SQLite file "datavarro.db" of the program folder. Returns the alias
// names after that.
QStringList EnsureEmbeddedAlias();
constexpr const char* kEmbeddedAlias = "DATAVARRO";

}  // namespace db

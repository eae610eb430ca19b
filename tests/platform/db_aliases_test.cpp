/*
 * Checks that an empty home gets one default SQLite alias, and that a PostgreSQL section added to
 * the same file survives a second call and reads back correctly.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/Aliases.h"
#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"

using namespace db;

namespace {

// Member order matters: old reads the variable before the constructor body replaces it. The
// destructor body restores it before dir is destroyed; an unset variable reads as empty, so it is
// removed again.
struct HomeGuard {
  QTemporaryDir dir;
  QByteArray old = qgetenv("DATAVARRO_HOME");
  HomeGuard() { qputenv("DATAVARRO_HOME", dir.path().toUtf8()); }
  ~HomeGuard() {
    if (old.isEmpty()) qunsetenv("DATAVARRO_HOME");
    else qputenv("DATAVARRO_HOME", old);
  }
};

TEST(DbAliases, EmbeddedDefaultIsWrittenOnceAndReadBack) {
  HomeGuard home;
  EXPECT_TRUE(AliasNames().isEmpty());
  EXPECT_EQ(EnsureEmbeddedAlias(), QStringList{QStringLiteral("DATAVARRO")});
  const ConnectionParams p = AliasParams(QStringLiteral("datavarro"));
  EXPECT_EQ(p.engine, Engine::SQLite);
  EXPECT_EQ(p.database, home.dir.filePath(QStringLiteral("datavarro.db")));
  // An operator's own aliases are kept as they are.
  os::IniFile ini(AliasesFile());
  ini.WriteString("MATRIZ", "DRIVER", "POSTGRESQL");
  ini.WriteString("MATRIZ", "DATABASE", "erp");
  ini.WriteString("MATRIZ", "SERVER", "10.0.0.5");
  ini.WriteString("MATRIZ", "USER NAME", "TOVRELA");
  ini.WriteString("MATRIZ", "LANGDRIVER", "BLLT1PT0");
  EXPECT_EQ(EnsureEmbeddedAlias(), (QStringList{"DATAVARRO", "MATRIZ"}));
  const ConnectionParams pg = AliasParams(QStringLiteral("MATRIZ"));
  EXPECT_EQ(pg.engine, Engine::PostgreSQL);
  EXPECT_EQ(pg.host, QStringLiteral("10.0.0.5"));
  // No port was written to the section, so 5432 is the PostgreSQL default filled in by
  // AliasParams.
  EXPECT_EQ(pg.port, 5432);
  EXPECT_EQ(pg.user, QStringLiteral("TOVRELA"));
  EXPECT_TRUE(pg.password.isEmpty());
  EXPECT_EQ(AliasParam("MATRIZ", "LANGDRIVER"), QStringLiteral("BLLT1PT0"));
  // An unknown name must throw, not return default parameters.
  EXPECT_THROW(AliasParams(QStringLiteral("OUTRO")), EDatabaseError);
}

}  // namespace

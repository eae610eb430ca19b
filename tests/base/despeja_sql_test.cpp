/*
 * Checks that DespejaSQL writes a query's text to a file and opens it only once the debug setting
 * is on. Environment variables redirect configuration and data into a temporary folder, and
 * scripted dialogs record the opened documents.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/sqltexto.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDb.h"

namespace {

// Restores the previous value on scope exit; a variable that was unset or empty is removed.
struct EnvGuard {
  QByteArray name, old;
  EnvGuard(const char* n, const QString& v) : name(n), old(qgetenv(n)) { qputenv(n, v.toUtf8()); }
  ~EnvGuard() {
    if (old.isEmpty()) qunsetenv(name.constData());
    else qputenv(name.constData(), old);
  }
};

TEST(DespejaSQL, WritesOnlyWhenTheSettingAsksAndOnlyInTheUsersFolder) {
  // Declared before the guards, so it is destroyed after they restore the environment.
  QTemporaryDir dir;
  EnvGuard config("DATAVARRO_CONFIG", dir.filePath("config"));
  EnvGuard data("XDG_DATA_HOME", dir.filePath("data"));
  dvtest::FreshDatabase fresh(db::Engine::SQLite);
  ui::ScopedScript s;
  db::Query q(nullptr, &fresh.Db());
  // The name tries to climb out of the folder; its two dots and slash must each become "_" in the
  // file name.
  q.setObjectName(QStringLiteral("../queUF"));
  q.SQL << QStringLiteral("SELECT UF FROM TSIUFS WHERE UF = :UF AND CODUF = :CODUF");
  q.ParamByName("UF").SetAsString(QStringLiteral("SP"));
  q.ParamByName("CODUF").SetAsInteger(35);
  q.Open();

  EXPECT_TRUE(DespejaSQL(q).isEmpty());
  EXPECT_TRUE(s.script.openedDocuments.isEmpty());

  os::SettingsStore::WriteBool(kSecaoDepuracao, kChaveDespejaSQL, true);
  const QString file = DespejaSQL(q);
  EXPECT_TRUE(file.startsWith(dir.filePath("data")));
  EXPECT_TRUE(file.endsWith(QStringLiteral("/___queUF.txt")));
  const QStringList lines = os::ReadTextLines(file);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("/*** [SQL] ***/"));
  // Parameters appear as literals: text quoted, integers bare.
  EXPECT_EQ(lines[2], QStringLiteral("SELECT UF FROM TSIUFS WHERE UF = 'SP' AND CODUF = 35"));
  EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("/*** [VALUES] ***/")));
  EXPECT_EQ(s.script.openedDocuments, QStringList{file});
}

}  // namespace

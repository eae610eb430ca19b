// What each engine does its own way behind the connection: session values
// that SQL reads, the server process of a session, the settings of a new
// SQLite link and what happens when they cannot be made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbDialect : public dvtest::DbTest {};
DV_DB_TEST_SUITE(DbDialect);

TEST_P(DbDialect, SessionValuesReachSqlAndEachSessionHasItsOwnProcess) {
  Db().SetSessionValue(QStringLiteral("CodUsu"), QStringLiteral("7"));
  EXPECT_EQ(Db().SessionValue(QStringLiteral("CODUSU")), QStringLiteral("7"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT DV_SESSAO('CODUSU')")).toString(), QStringLiteral("7"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODUSULOGADO()")).toInt(), 7);

  auto other = fresh_->SecondConnection();
  const qint64 mine = Db().GetDialect().SessionProcessId(Db());
  const qint64 theirs = other->GetDialect().SessionProcessId(*other);
  if (Pg()) {
    EXPECT_EQ(mine, Db().SelectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
    EXPECT_NE(mine, theirs);
    // The name becomes part of a server setting: only a plain identifier.
    EXPECT_EQ(dvtest::MensagemDe([&] { Db().SetSessionValue(QStringLiteral("A-B"), QStringLiteral("1")); }),
              QStringLiteral("Nome de valor de sessão inválido: A-B"));
  } else {
    // The embedded engine runs in this process.
    EXPECT_EQ(mine, QCoreApplication::applicationPid());
    EXPECT_EQ(theirs, mine);
  }
}

TEST(DbSqliteLink, UsesTheWriteAheadLog) {
  dvtest::FreshDatabase fresh(Engine::SQLite, false);
  EXPECT_EQ(fresh.Db().SelectValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
  EXPECT_EQ(fresh.Db().SelectValue(QStringLiteral("PRAGMA synchronous")).toInt(), 1);  // NORMAL
}

// A file that is no database still opens (as before); the settings that
// could not be made are written to the log with their reason, and the first
// statement reports the fault.
TEST(DbSqliteLink, AFileThatIsNoDatabaseFailsAtTheFirstStatement) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lixo.db"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  static QStringList logged;
  logged.clear();
  QLoggingCategory::setFilterRules(QStringLiteral("datavarro.erros.debug=true"));
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    logged << m;
  });
  Connection c;
  ConnectionParams p;
  p.database = path;
  EXPECT_NO_THROW(c.Open(p));
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  ASSERT_EQ(logged.size(), 2);
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("SQLite: PRAGMA journal_mode: error ignored ("))) << logged[0].toStdString();
  EXPECT_TRUE(logged[0].contains(QStringLiteral("file is not a database"))) << logged[0].toStdString();
  EXPECT_TRUE(logged[1].startsWith(QStringLiteral("SQLite: PRAGMA synchronous: error ignored ("))) << logged[1].toStdString();
  EXPECT_THROW(c.Catalog().Tables(), EDatabaseError);
}

}  // namespace

#include "tests/support/TestDb.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QThread>

#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "schema/Schema.h"

namespace dvtest {

namespace {

db::ConnectionParams PgParams() { return db::PostgresParamsFromText(qEnvironmentVariable("DV_TEST_PG")); }

QString UniqueName() {
  return QStringLiteral("t_%1_%2")
      .arg(QCoreApplication::applicationPid())
      .arg(QRandomGenerator::global()->generate() & 0xffffff);
}

// The data model every test starts from, named by a digest of the schema
// files' names and texts: a changed file makes new templates.
QString ModelDigest() {
  static const QString digest = [] {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const schema::EmbeddedFile& f : schema::EmbeddedFiles()) {
      h.addData(QByteArrayView(f.name, qstrlen(f.name) + 1));  // with its terminating zero
      h.addData(QByteArrayView(f.text, qstrlen(f.text) + 1));
    }
    return QString::fromLatin1(h.result().toHex().left(16));
  }();
  return digest;
}

// Held while a template is made, so that the test processes that start
// together make it once.
class TemplateLock {
 public:
  explicit TemplateLock(const QString& path) : lock_(path) {
    if (!lock_.tryLock(120000))
      throw std::runtime_error("O modelo dos bancos de teste está preso por outro processo: " + path.toStdString());
  }

 private:
  QLockFile lock_;
};

// SQLite: one file holding the data model, next to the test programs (a new
// build folder starts without one); each test copies it.
QString SqliteTemplate() {
  QString folder = QCoreApplication::applicationDirPath();
  if (!QFileInfo(folder).isWritable()) folder = QDir::tempPath();
  const QString path = QDir(folder).filePath(QStringLiteral("dvteste-modelo-%1.db").arg(ModelDigest()));
  if (QFileInfo::exists(path)) return path;
  TemplateLock lock(path + QStringLiteral(".lock"));
  if (QFileInfo::exists(path)) return path;
  // Made under another name and renamed when whole: a process that finds
  // the file never sees half a model.
  const QString building = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
  QFile::remove(building);
  {
    db::Connection c;
    c.Open({db::Engine::SQLite, building});
    schema::UpdateDataModel(c);
    // Back to a journal kept inside the file, so that the file alone is the
    // whole database.
    c.ExecSQL(QStringLiteral("PRAGMA journal_mode=DELETE"));
  }
  if (!QFile::rename(building, path))
    throw std::runtime_error("Não foi possível guardar o modelo dos bancos de teste em " + path.toStdString());
  return path;
}

// PostgreSQL refuses to copy, rename or drop a database while another
// session is on it, and a session just closed may still be going away on the
// server: the statement is tried again for a while.
void WhileInUse(db::Connection& admin, const QString& sql) {
  for (int attempt = 0;; ++attempt) {
    try {
      admin.ExecSQL(sql);
      return;
    } catch (const db::EDatabaseError& e) {
      if (attempt >= 100 || !e.Message().contains(QLatin1String("being accessed by other users"))) throw;
      QThread::msleep(100);
    }
  }
}

bool PgCanCreateDatabases(db::Connection& admin) {
  return admin
      .SelectValue(QStringLiteral("SELECT CASE WHEN rolcreatedb OR rolsuper THEN 1 ELSE 0 END FROM pg_roles "
                                  "WHERE rolname = current_user"))
      .toInt() == 1;
}

bool PgDatabaseExists(db::Connection& admin, const QString& name) {
  return admin
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :NOME"),
                          {{QStringLiteral("NOME"), {name, db::FieldType::String}}})
             .toInt() > 0;
}

// PostgreSQL: one template database per data model on the test server,
// which takes no sessions; each test creates its database from it.
QString PgTemplate(const db::ConnectionParams& server, db::Connection& admin) {
  const QString name = QStringLiteral("dvmodelo_%1").arg(ModelDigest());
  if (PgDatabaseExists(admin, name)) return name;
  TemplateLock lock(QDir(QDir::tempPath())
                        .filePath(QStringLiteral("dvteste-pg-%1-%2-%3.lock").arg(server.host).arg(server.port).arg(name)));
  if (PgDatabaseExists(admin, name)) return name;
  // Built under another name and renamed when whole: nobody copies half a
  // model. What a build cut short left behind goes first.
  const QString building = name + QStringLiteral("_tmp");
  WhileInUse(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building));
  admin.ExecSQL(QStringLiteral("CREATE DATABASE %1").arg(building));
  {
    db::ConnectionParams p = server;
    p.database = building;
    p.schema.clear();
    db::Connection c;
    c.Open(p);
    schema::UpdateDataModel(c);
  }
  admin.ExecSQL(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(building));
  WhileInUse(admin, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, name));
  return name;
}

}  // namespace

std::vector<db::Engine> TestEngines() {
  std::vector<db::Engine> out{db::Engine::SQLite};
  if (!qEnvironmentVariableIsEmpty("DV_TEST_PG")) out.push_back(db::Engine::PostgreSQL);
  return out;
}

std::vector<db::Engine> PostgresEngines() {
  if (qEnvironmentVariableIsEmpty("DV_TEST_PG") && qEnvironmentVariableIsEmpty("DV_EXIGE_PG")) return {};
  return {db::Engine::PostgreSQL};
}

std::string EngineName(const ::testing::TestParamInfo<db::Engine>& info) {
  return info.param == db::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

FreshDatabase::FreshDatabase(db::Engine engine, bool withDataModel) {
  bool modelReady = false;
  if (engine == db::Engine::SQLite) {
    params_.engine = engine;
    params_.database = dir_.filePath(QStringLiteral("teste.db"));
    if (withDataModel) {
      if (!QFile::copy(SqliteTemplate(), params_.database))
        throw std::runtime_error("Não foi possível copiar o modelo para " + params_.database.toStdString());
      modelReady = true;
    }
  } else {
    // A run that demands the server but names none fails here.
    if (qEnvironmentVariableIsEmpty("DV_TEST_PG"))
      throw std::runtime_error("DV_TEST_PG must name the PostgreSQL test server in this run");
    params_ = PgParams();
    // Kept to the end: it drops what the test got.
    admin_ = std::make_unique<db::Connection>();
    db::Connection& admin = *admin_;
    admin.Open(params_);
    if (PgCanCreateDatabases(admin)) {
      const QString name = UniqueName();
      const QString from = withDataModel ? PgTemplate(params_, admin) : QStringLiteral("template1");
      // A plain copy of the template's files is much quicker than copying
      // it through the write-ahead log (the default from version 15 on).
      const bool fileCopy = admin.SelectValue(QStringLiteral("SELECT current_setting('server_version_num')")).toInt() >= 150000;
      WhileInUse(admin, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2%3")
                            .arg(name, from, fileCopy ? QStringLiteral(" STRATEGY FILE_COPY") : QString()));
      database_ = name;
      params_.database = name;
      modelReady = withDataModel;
    } else {
      // A user that may not create databases gets a schema of its own in
      // the named one, with the model built there.
      schema_ = UniqueName();
      admin.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
      params_.schema = schema_;
    }
  }
  conn_ = std::make_unique<db::Connection>();
  conn_->Open(params_);
  if (withDataModel && !modelReady) schema::UpdateDataModel(*conn_);
}

FreshDatabase::~FreshDatabase() {
  conn_.reset();
  if (!admin_) return;
  Ignora("FreshDatabase", "o banco de teste some com o servidor de teste", [&] {
    // FORCE: a second connection of the test may still be open.
    if (!database_.isEmpty())
      WhileInUse(*admin_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    else
      admin_->ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
  });
}

std::unique_ptr<db::Connection> FreshDatabase::SecondConnection() {
  auto c = std::make_unique<db::Connection>();
  c->Open(params_);
  return c;
}

void DbTest::SetUp() {
  fresh_ = std::make_unique<FreshDatabase>(GetParam());
  db::Connection::SetDefault(&fresh_->Db());
}

void DbTest::TearDown() {
  if (db::Connection::Default() == &fresh_->Db()) db::Connection::SetDefault(nullptr);
  fresh_.reset();
}

}  // namespace dvtest

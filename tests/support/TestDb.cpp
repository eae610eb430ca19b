#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include "platform/db/Catalogue.h"
#include "schema/Schema.h"

namespace dvtest {

namespace {

db::ConnectionParams PgParams() {
  db::ConnectionParams p;
  p.engine = db::Engine::PostgreSQL;
  const QString conexao = qEnvironmentVariable("DV_TEST_PG");
  for (const QString& item : conexao.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString k = item.section(QLatin1Char('='), 0, 0).trimmed();
    const QString v = item.section(QLatin1Char('='), 1).trimmed();
    if (k == QLatin1String("host")) p.host = v;
    else if (k == QLatin1String("port")) p.port = v.toInt();
    else if (k == QLatin1String("user")) p.user = v;
    else if (k == QLatin1String("dbname")) p.database = v;
    else if (k == QLatin1String("password")) p.password = v;
  }
  return p;
}

}  // namespace

std::vector<db::Engine> TestEngines() {
  std::vector<db::Engine> out{db::Engine::SQLite};
  if (!qEnvironmentVariableIsEmpty("DV_TEST_PG")) out.push_back(db::Engine::PostgreSQL);
  return out;
}

std::string EngineName(const ::testing::TestParamInfo<db::Engine>& info) {
  return info.param == db::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

FreshDatabase::FreshDatabase(db::Engine engine, bool withDataModel) {
  if (engine == db::Engine::SQLite) {
    params_.engine = engine;
    params_.database = dir_.filePath(QStringLiteral("teste.db"));
  } else {
    params_ = PgParams();
    schema_ = QStringLiteral("t_%1_%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate() & 0xffffff);
    db::Connection admin;
    admin.Open(params_);
    admin.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
    admin.Close();
    params_.schema = schema_;
  }
  conn_ = std::make_unique<db::Connection>();
  conn_->Open(params_);
  if (withDataModel) schema::UpdateDataModel(*conn_);
}

FreshDatabase::~FreshDatabase() {
  conn_.reset();
  if (!schema_.isEmpty()) {
    try {
      db::ConnectionParams p = params_;
      p.schema.clear();
      db::Connection admin;
      admin.Open(p);
      admin.ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
    } catch (...) {
    }
  }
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

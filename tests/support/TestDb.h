#pragma once
// Database tests run on SQLite always and on PostgreSQL when the environment
// names a test server (DV_TEST_PG="host=... port=... user=... dbname=...").
// Every test gets a fresh database with the whole data model in it, copied
// from a template that the first test process to need it builds once per
// version of the schema files: a copy of a template file on SQLite, a
// database created from a template database on PostgreSQL (or, when the
// test user may not create databases, a new schema with the model built in
// it).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/db/Connection.h"

namespace db {
inline void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::SQLite ? "SQLite" : "PostgreSQL"); }
}  // namespace db

namespace dvtest {

std::vector<db::Engine> TestEngines();
std::string EngineName(const ::testing::TestParamInfo<db::Engine>& info);

// A fresh database, closed and dropped when the object goes.
class FreshDatabase {
 public:
  explicit FreshDatabase(db::Engine engine, bool withDataModel = true);
  ~FreshDatabase();
  db::Connection& Db() { return *conn_; }
  const db::ConnectionParams& Params() const { return params_; }
  // Another connection to the same database (for locking tests).
  std::unique_ptr<db::Connection> SecondConnection();

 private:
  db::ConnectionParams params_;
  std::unique_ptr<db::Connection> conn_;
  QTemporaryDir dir_;
  // PostgreSQL: a connection to the named database, which made and drops
  // the test's own database (or, when the user may not create one, schema).
  std::unique_ptr<db::Connection> admin_;
  QString database_;
  QString schema_;
};

class DbTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;
  db::Connection& Db() { return fresh_->Db(); }
  bool Pg() const { return GetParam() == db::Engine::PostgreSQL; }
  std::unique_ptr<FreshDatabase> fresh_;
};

// The engines of tests that only the database server can run (two sessions
// writing the same rows at once): PostgreSQL when DV_TEST_PG names a server,
// and also when the run demands one (DV_EXIGE_PG, which tools/test and CI
// set), so that a missing server fails those tests; none on a developer's
// machine without a server (the tests are then not made, not skipped).
std::vector<db::Engine> PostgresEngines();

}  // namespace dvtest

#define DV_DB_TEST_SUITE(Suite) \
  INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName)
// A suite of DbTest whose tests only the database server can run.
#define DV_DB_TEST_SUITE_POSTGRES(Suite)                                                            \
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite);                                            \
  INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::ValuesIn(dvtest::PostgresEngines()), dvtest::EngineName)

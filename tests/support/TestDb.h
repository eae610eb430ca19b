#pragma once
// Database tests run on SQLite always and on PostgreSQL when the environment
// names a test server (DV_TEST_PG="host=... port=... user=... dbname=...").
// Every test gets a database with the whole data model in it and nothing
// else, copied from a template that the first test process to need it builds
// once per version of the schema files:
// - SQLite: a copy of a template file per test;
// - PostgreSQL: one database per test process, made from the template when
//   the process first needs one and brought back to the model after every
//   test (what any session wrote is emptied and refilled from the model,
//   what the test created is dropped, and a change to the model's own
//   objects makes the database be made again; TestDb.cpp tells how). A test
//   that holds two databases at once, a server user that is not a superuser
//   (DV_TEST_PG_BANCO_POR_TESTE=1 asks for it too) get a database created
//   from the template for the test and dropped after it, and a user that may
//   not create databases a new schema with the model built in it.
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

struct PgShared;

// A database as the model (or, without it, an empty one) of its own for the
// object's life: dropped, or brought back to the model, when it goes.
class FreshDatabase {
 public:
  explicit FreshDatabase(db::Engine engine, bool withDataModel = true);
  ~FreshDatabase();
  FreshDatabase(const FreshDatabase&) = delete;
  FreshDatabase& operator=(const FreshDatabase&) = delete;
  db::Connection& Db() { return *conn_; }
  const db::ConnectionParams& Params() const { return params_; }
  // Another connection to the same database (for locking tests).
  std::unique_ptr<db::Connection> SecondConnection();

 private:
  db::ConnectionParams params_;
  std::unique_ptr<db::Connection> conn_;
  QTemporaryDir dir_;
  void Release();
  // PostgreSQL: the process's database lent to this object, or the
  // database (or, when the user may not create one, schema) made for it.
  PgShared* shared_ = nullptr;
  QString database_;
  QString schema_;
};

// PostgreSQL: how many times this process brought its databases back to the
// model after a test, and how many times it had to make one again instead.
struct PgResetCounts {
  int resets = 0;
  int remade = 0;
};
PgResetCounts PgResets();

// Drops the databases this process kept (the test programs' main calls it
// once all tests ran). With DV_TEST_PG_CONFERE=1 every reset is checked
// against the database as made (content, sequences, objects), and this
// answers how many resets left something behind (0 otherwise).
int ReleaseTestDatabases();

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

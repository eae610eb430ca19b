// What a test leaves in its database never reaches the next one: each
// FreshDatabase starts as the model, whether the database is a new copy
// (SQLite, a second database held at once) or the process's own one brought
// back to the model (PostgreSQL).
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/Catalogue.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

// Whether this run lends each test process one database (PostgreSQL), as it
// does unless DV_TEST_PG_BANCO_POR_TESTE=1 asks for a database per test.
bool Reaproveita() { return qEnvironmentVariable("DV_TEST_PG_BANCO_POR_TESTE") != QLatin1String("1"); }

struct Sobra {
  const char* nome;
  // What the test does to its database (fresh: the database object).
  std::function<void(dvtest::FreshDatabase& fresh)> faz;
  // PostgreSQL: whether undoing it needs a new copy of the model.
  bool refazPg;
};

// The model as a new database has it: the rows the checks below read.
void ConfereModelo(Connection& c) {
  Catalogue& cat = c.Catalog();
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUFS")).toInt(), 27);
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = 77")).toInt(), 0);
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = 1")).toInt(), 1);
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = 1 AND RAZAOSOCIAL = 'MUDOU'")).toInt(), 0);
  EXPECT_FALSE(cat.TableExists(QStringLiteral("TSTSOBRA")));
  EXPECT_TRUE(cat.TableExists(QStringLiteral("TSILAC")));
  EXPECT_FALSE(cat.ColumnExists(QStringLiteral("TSIGRU"), QStringLiteral("AD_SOBRA")));
  // A row the model lacks goes in, whatever index or trigger a test added.
  c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (78, 'GRUPO')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (79, 'GRUPO')"));
}

const std::vector<Sobra>& SobrasDeAmbos() {
  static const std::vector<Sobra> v{
      {"linhas gravadas, alteradas e apagadas",
       [](dvtest::FreshDatabase& f) {
         Connection& c = f.Db();
         c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (77, 'OUTRO')"));
         c.ExecSQL(QStringLiteral("DELETE FROM TSIUFS WHERE UF <> 'SP'"));
         c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'MUDOU' WHERE CODEMP = 1"));
       },
       false},
      {"transação deixada aberta na conexão do teste",
       [](dvtest::FreshDatabase& f) {
         Connection& c = f.Db();
         (void)c.StartTransaction();
         c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (77, 'OUTRO')"));
       },
       false},
      {"uma segunda conexão grava e confirma",
       [](dvtest::FreshDatabase& f) {
         auto outra = f.SecondConnection();
         outra->ExecSQL(QStringLiteral("DELETE FROM TSIUFS"));
         Transaction t(*outra);
         outra->ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (77, 'OUTRO')"));
         t.Commit();
       },
       false},
      {"tabela nova com linhas", [](dvtest::FreshDatabase& f) {
         f.Db().ExecSQL(QStringLiteral("CREATE TABLE TSTSOBRA (CODIGO INTEGER NOT NULL, NOME VARCHAR(10), PRIMARY KEY (CODIGO))"));
         f.Db().ExecSQL(QStringLiteral("INSERT INTO TSTSOBRA (CODIGO, NOME) VALUES (1, 'A')"));
       },
       false},
      {"índice único novo numa tabela do modelo",
       [](dvtest::FreshDatabase& f) {
         f.Db().ExecSQL(QStringLiteral("CREATE UNIQUE INDEX TSIGRU_SOBRA ON TSIGRU (NOMEGRUPO)"));
       },
       false},
      {"coluna nova numa tabela do modelo",
       [](dvtest::FreshDatabase& f) { f.Db().ExecSQL(QStringLiteral("ALTER TABLE TSIGRU ADD COLUMN AD_SOBRA INTEGER")); },
       true},
      {"tabela do modelo apagada", [](dvtest::FreshDatabase& f) { f.Db().ExecSQL(QStringLiteral("DROP TABLE TSILAC")); },
       true},
  };
  return v;
}

class TestDbSobras : public ::testing::TestWithParam<Engine> {};

TEST_P(TestDbSobras, CadaBancoComecaComoOModelo) {
  for (const Sobra& s : SobrasDeAmbos()) {
    SCOPED_TRACE(s.nome);
    const dvtest::PgResetCounts antes = dvtest::PgResets();
    {
      dvtest::FreshDatabase f(GetParam());
      s.faz(f);
    }
    dvtest::FreshDatabase depois(GetParam());
    ConfereModelo(depois.Db());
    if (GetParam() == Engine::PostgreSQL && Reaproveita()) {
      // The process's database was brought back (or made again) rather
      // than a database made for each test.
      const dvtest::PgResetCounts agora = dvtest::PgResets();
      EXPECT_EQ(agora.resets - antes.resets, s.refazPg ? 0 : 1);
      EXPECT_EQ(agora.remade - antes.remade, s.refazPg ? 1 : 0);
    }
  }
}

DV_DB_TEST_SUITE(TestDbSobras);

// What only the server keeps beyond a session: sessions a test left open
// (with locks and uncommitted rows), objects of other kinds, settings stored
// in the database.
class TestDbSobrasServidor : public ::testing::TestWithParam<Engine> {};

TEST_P(TestDbSobrasServidor, CadaBancoComecaComoOModelo) {
  std::unique_ptr<Connection> esquecida;  // outlives its database object, as a leaked connection would
  const std::vector<Sobra> sobras{
      {"sessão esquecida com linha presa e gravação por confirmar",
       [&](dvtest::FreshDatabase& f) {
         esquecida = f.SecondConnection();
         (void)esquecida->StartTransaction();
         esquecida->ExecSQL(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'MUDOU' WHERE CODEMP = 1"));
         esquecida->ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (77, 'OUTRO')"));
         esquecida->ExecSQL(QStringLiteral("SELECT pg_advisory_lock(77)"));
       },
       false},
      {"função, gatilho, visão e sequência novos",
       [](dvtest::FreshDatabase& f) {
         Connection& c = f.Db();
         c.ExecSQL(QStringLiteral(
             "CREATE FUNCTION DV_SOBRA_TRG() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'sobra'; END $$ LANGUAGE plpgsql"));
         c.ExecSQL(QStringLiteral("CREATE TRIGGER DV_SOBRA BEFORE INSERT ON TSIGRU FOR EACH ROW EXECUTE FUNCTION DV_SOBRA_TRG()"));
         c.ExecSQL(QStringLiteral("CREATE VIEW VSOBRA AS SELECT CODGRUPO FROM TSIGRU"));
         c.ExecSQL(QStringLiteral("CREATE SEQUENCE SEQ_SOBRA"));
         c.SelectValue(QStringLiteral("SELECT nextval('seq_sobra')"));
         c.ExecSQL(QStringLiteral("CREATE TEMP TABLE TSTTEMP (A INTEGER)"));
         c.ExecSQL(QStringLiteral("TRUNCATE TSIUFS"));
       },
       false},
      {"tipo novo", [](dvtest::FreshDatabase& f) { f.Db().ExecSQL(QStringLiteral("CREATE TYPE TSOBRA AS ENUM ('A', 'B')")); },
       true},
      {"ajuste guardado no banco",
       [](dvtest::FreshDatabase& f) {
         f.Db().ExecSQL(QStringLiteral("ALTER DATABASE %1 SET lock_timeout = '1s'").arg(f.Params().database));
       },
       true},
  };
  for (const Sobra& s : sobras) {
    SCOPED_TRACE(s.nome);
    const dvtest::PgResetCounts antes = dvtest::PgResets();
    {
      dvtest::FreshDatabase f(GetParam());
      s.faz(f);
    }
    dvtest::FreshDatabase depois(GetParam());
    ConfereModelo(depois.Db());
    Connection& c = depois.Db();
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname IN ('vsobra', 'seq_sobra')")).toInt(), 0);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'dv_sobra_trg'")).toInt(), 0);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM pg_type WHERE typname = 'tsobra'")).toInt(), 0);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT current_setting('lock_timeout')")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(c.SelectValue(QStringLiteral("SELECT pg_try_advisory_lock(77)")).toBool());
    if (Reaproveita()) {
      const dvtest::PgResetCounts agora = dvtest::PgResets();
      EXPECT_EQ(agora.resets - antes.resets, s.refazPg ? 0 : 1);
      EXPECT_EQ(agora.remade - antes.remade, s.refazPg ? 1 : 0);
    }
  }
  esquecida.reset();
}

DV_DB_TEST_SUITE_POSTGRES(TestDbSobrasServidor);

}  // namespace

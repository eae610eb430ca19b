#include "tests/support/TestDb.h"

#include <functional>
#include <stdexcept>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "schema/Schema.h"

namespace dvtest {

// A database of this process that tests take in turn (PostgreSQL).
struct PgShared {
  QString name;                            // empty until made
  QString from;                            // its prepared template
  bool inUse = false;
  std::unique_ptr<db::Connection> keeper;  // runs the reset
  QString signature;                       // DV_TEST_PG_CONFERE: the digest as made
};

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

// A template database NAME on the server, built once: under a lock shared
// by the test processes, under another name, by CRIA (which creates the
// database named) and FILL (which fills it through its own connection), and
// renamed when whole, so that nobody copies half a template. What a build
// cut short left behind goes first.
QString PgTemplateUmaVez(const db::ConnectionParams& server, db::Connection& admin, const QString& name,
                         const std::function<QString(const QString&)>& cria,
                         const std::function<void(db::Connection&)>& fill) {
  if (PgDatabaseExists(admin, name)) return name;
  TemplateLock lock(QDir(QDir::tempPath())
                        .filePath(QStringLiteral("dvteste-pg-%1-%2-%3.lock").arg(server.host).arg(server.port).arg(name)));
  if (PgDatabaseExists(admin, name)) return name;
  const QString building = name + QStringLiteral("_tmp");
  WhileInUse(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building));
  WhileInUse(admin, cria(building));
  {
    db::ConnectionParams p = server;
    p.database = building;
    p.schema.clear();
    db::Connection c;
    c.Open(p);
    fill(c);
  }
  admin.ExecSQL(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(building));
  WhileInUse(admin, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, name));
  return name;
}

// PostgreSQL: one template database per data model on the test server,
// which takes no sessions; each test creates its database from it.
QString PgTemplate(const db::ConnectionParams& server, db::Connection& admin) {
  return PgTemplateUmaVez(
      server, admin, QStringLiteral("dvmodelo_%1").arg(ModelDigest()),
      [](const QString& building) { return QStringLiteral("CREATE DATABASE %1").arg(building); },
      [](db::Connection& c) { schema::UpdateDataModel(c); });
}

// ---- PostgreSQL: one database per test process, brought back to the model after each test ----
//
// Creating and dropping a database per test costs each PostgreSQL test some
// 70 ms (the copy forces checkpoints of the whole server, which the test
// processes running at once wait for in turn). Instead each test process
// gets one database of its own, made
// from a prepared copy of the template, and after each test a routine on the
// server brings it back to the model:
// - the tables a test wrote are emptied and given back the model's rows
//   (kept in the schema dvteste of the database): a table the model leaves
//   empty was written when it has any page at all (the reset leaves it with
//   none, and a row, even one rolled back, never goes in without one); a
//   table with rows in the model has a trigger that notes each statement
//   that writes it (INSERT, UPDATE, DELETE, TRUNCATE, COPY; enabled even in
//   replica mode);
// - event triggers note every change of the data model: objects the test
//   created (tables, views, indexes, sequences, functions, triggers) are
//   dropped; any change to an object of the model (ALTER, DROP, CREATE OR
//   REPLACE, GRANT, COMMENT) or an object of another kind makes the
//   database be dropped and made again from the template;
// - every other session on the database is ended first (what it left
//   uncommitted is undone; temporary tables, settings, advisory locks and
//   LISTEN go with it), sequences get back their model values, and settings
//   stored in the database itself (ALTER DATABASE ... SET) or prepared
//   transactions make it be made again.
// Whatever the test did, through any connection or workstation, is
// committed or not as in production, and each test starts from exactly the
// model's content. The model's objects have identifiers below the highest
// one in the prepared copy (identifiers are handed out in increasing order
// for the whole server), which is how new objects are told apart.
//
// A test that needs a second database at the same time, and a server user
// that is not a superuser (the reset runs in replica mode) or may not create
// databases, get a database of their own as before.

// The statements that prepare a copy of the template for resets.
const char* const kPreparo[] = {
    "CREATE SCHEMA dvteste",
    "CREATE UNLOGGED TABLE dvteste.sujas (relid oid NOT NULL)",
    "CREATE UNLOGGED TABLE dvteste.ddl (classid oid, objid oid, marca text)",
    "CREATE TABLE dvteste.modelo (relid oid PRIMARY KEY, restaura text, tamanho bigint NOT NULL)",
    "CREATE TABLE dvteste.sequencias (relid oid PRIMARY KEY, valor bigint NOT NULL, chamada boolean NOT NULL)",
    "CREATE TABLE dvteste.limite (oid bigint NOT NULL)",
    // Definer's rights: a test session logged in as another user still notes
    // what it writes.
    R"SQL(CREATE FUNCTION dvteste.anota() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $f$
BEGIN
  INSERT INTO dvteste.sujas VALUES (TG_RELID);
  RETURN NULL;
END $f$)SQL",
    R"SQL(CREATE FUNCTION dvteste.anota_ddl() RETURNS event_trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $f$
BEGIN
  INSERT INTO dvteste.ddl SELECT classid, objid, command_tag FROM pg_event_trigger_ddl_commands();
END $f$)SQL",
    R"SQL(CREATE FUNCTION dvteste.anota_drop() RETURNS event_trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $f$
BEGIN
  INSERT INTO dvteste.ddl SELECT classid, objid, 'DROP' FROM pg_event_trigger_dropped_objects();
END $f$)SQL",
    // Every table of the model without automatic vacuum or analyse (the
    // planner keeps the template's statistics from test to test); those with
    // rows get a copy of them and the trigger that notes writes (a table the
    // model leaves empty shows a write by its size alone: a row never goes in
    // without a page, and the reset leaves it without any). Then every table
    // is emptied and refilled as a reset does it, and its size noted.
    R"SQL(DO $f$
DECLARE
  r record;
  colunas text;
  tem boolean;
  v bigint;
  c boolean;
BEGIN
  PERFORM set_config('session_replication_role', 'replica', true);
  FOR r IN SELECT t.oid, t.relname, t.relkind, n.nspname FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace
           WHERE t.relkind IN ('r', 'p') AND n.nspname <> 'dvteste' AND n.nspname <> 'information_schema'
             AND n.nspname NOT LIKE 'pg\_%' LOOP
    tem := false;
    IF r.relkind = 'r' THEN
      EXECUTE format('ALTER TABLE %I.%I SET (autovacuum_enabled = false)', r.nspname, r.relname);
      EXECUTE format('SELECT EXISTS (SELECT 1 FROM ONLY %I.%I)', r.nspname, r.relname) INTO tem;
    END IF;
    IF tem OR r.relkind = 'p' THEN
      -- (A statement on a partitioned table fires its own trigger, not its
      -- partitions'.)
      EXECUTE format('CREATE TRIGGER dvteste_sujo AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %I.%I '
                     'FOR EACH STATEMENT EXECUTE FUNCTION dvteste.anota()', r.nspname, r.relname);
      EXECUTE format('ALTER TABLE %I.%I ENABLE ALWAYS TRIGGER dvteste_sujo', r.nspname, r.relname);
    END IF;
    IF tem THEN
      SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum) INTO colunas FROM pg_attribute
        WHERE attrelid = r.oid AND attnum > 0 AND NOT attisdropped AND attgenerated = '';
      EXECUTE format('CREATE TABLE dvteste.%I AS SELECT %s FROM ONLY %I.%I', 'c' || r.oid, colunas, r.nspname,
                     r.relname);
      INSERT INTO dvteste.modelo VALUES (r.oid, format('INSERT INTO %I.%I (%s) SELECT %s FROM dvteste.%I',
                                                       r.nspname, r.relname, colunas, colunas, 'c' || r.oid), 0);
    ELSE
      INSERT INTO dvteste.modelo VALUES (r.oid, NULL, 0);
    END IF;
  END LOOP;
  SELECT string_agg(relid::regclass::text, ', ') INTO colunas FROM dvteste.modelo;
  IF colunas IS NOT NULL THEN
    EXECUTE 'TRUNCATE ' || colunas;
  END IF;
  FOR r IN SELECT m.restaura FROM dvteste.modelo m WHERE m.restaura IS NOT NULL LOOP
    EXECUTE r.restaura;
  END LOOP;
  UPDATE dvteste.modelo SET tamanho = pg_relation_size(relid);
  DELETE FROM dvteste.sujas;
  FOR r IN SELECT s.oid, s.relname, n.nspname FROM pg_class s JOIN pg_namespace n ON n.oid = s.relnamespace
           WHERE s.relkind = 'S' AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\_%' LOOP
    EXECUTE format('SELECT last_value, is_called FROM %I.%I', r.nspname, r.relname) INTO v, c;
    INSERT INTO dvteste.sequencias VALUES (r.oid, v, c);
  END LOOP;
END $f$)SQL",
    // The reset. Answers '' when the database is the model again, else why
    // it must be made again (what it did before answering is then moot). It
    // runs in a session kept in replica mode (the refill fires neither the
    // model's triggers nor its foreign-key checks; set once for the session,
    // as every change of that setting throws away the session's query plans)
    // and without JIT (without statistics for these small tables the planner
    // would compile its queries, at a cost of a few hundred milliseconds).
    R"SQL(CREATE FUNCTION dvteste.restaura() RETURNS text LANGUAGE plpgsql AS $f$
DECLARE
  limite bigint;
  r record;
  texto text;
  alvos oid[];
  i integer;
BEGIN
  IF current_setting('session_replication_role') <> 'replica' THEN
    RAISE EXCEPTION 'dvteste.restaura() runs in replica mode';
  END IF;
  -- Every other session goes first, with whatever it left open: what it did
  -- not commit is undone, and nothing it does can land after the reset. A
  -- session leaves the list of sessions once its transaction is undone, its
  -- locks let go and its temporary tables dropped. (pg_terminate_backend's
  -- own wait looks only every 100 ms; the test's sessions, just closed,
  -- are usually gone within a millisecond or two.)
  FOR i IN 0 .. 10000 LOOP
    -- The list of sessions is read once per transaction unless asked anew.
    PERFORM pg_stat_clear_snapshot();
    EXIT WHEN NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database()
                          AND pid <> pg_backend_pid() AND backend_type = 'client backend');
    IF i % 200 = 0 THEN
      PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()
        AND pid <> pg_backend_pid() AND backend_type = 'client backend';
    END IF;
    PERFORM pg_sleep(0.001);
  END LOOP;
  IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()
             AND backend_type = 'client backend') THEN
    RETURN 'outra sessão não terminou';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_prepared_xacts WHERE database = current_database()) THEN
    RETURN 'transação preparada';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase
             WHERE d.datname = current_database()) THEN
    RETURN 'ajustes guardados no banco';
  END IF;
  SELECT oid INTO limite FROM dvteste.limite;
  IF EXISTS (SELECT 1 FROM dvteste.ddl) THEN
    -- An object of the model changed or dropped, or a change that names no
    -- object (GRANT): only a new copy of the model undoes it.
    IF EXISTS (SELECT 1 FROM dvteste.ddl WHERE objid IS NULL OR objid = 0 OR objid::bigint <= limite) THEN
      RETURN 'modelo alterado';
    END IF;
    IF EXISTS (SELECT 1 FROM dvteste.ddl d WHERE d.marca <> 'DROP'
               AND d.classid NOT IN ('pg_class'::regclass, 'pg_proc'::regclass, 'pg_trigger'::regclass)
               AND NOT EXISTS (SELECT 1 FROM dvteste.ddl x WHERE x.marca = 'DROP' AND x.classid = d.classid
                               AND x.objid = d.objid)) THEN
      RETURN 'objeto novo de outro tipo';
    END IF;
    -- The objects the test created, where they still exist.
    FOR r IN SELECT DISTINCT t.tgname, t.tgrelid FROM dvteste.ddl d JOIN pg_trigger t ON t.oid = d.objid
             WHERE d.classid = 'pg_trigger'::regclass LOOP
      EXECUTE format('DROP TRIGGER %I ON %s', r.tgname, r.tgrelid::regclass);
    END LOOP;
    FOR r IN SELECT DISTINCT d.objid FROM dvteste.ddl d WHERE d.classid = 'pg_class'::regclass LOOP
      SELECT relkind INTO texto FROM pg_class WHERE oid = r.objid;
      IF FOUND THEN
        EXECUTE format('DROP %s %s CASCADE', CASE texto WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW'
                       WHEN 'S' THEN 'SEQUENCE' WHEN 'i' THEN 'INDEX' WHEN 'I' THEN 'INDEX'
                       WHEN 'f' THEN 'FOREIGN TABLE' WHEN 'c' THEN 'TYPE' ELSE 'TABLE' END, r.objid::regclass);
      END IF;
    END LOOP;
    FOR r IN SELECT DISTINCT d.objid FROM dvteste.ddl d WHERE d.classid = 'pg_proc'::regclass LOOP
      IF EXISTS (SELECT 1 FROM pg_proc WHERE oid = r.objid) THEN
        EXECUTE format('DROP ROUTINE %s CASCADE', r.objid::regprocedure);
      END IF;
    END LOOP;
    -- A drop that reached an object of the model (through CASCADE) undoes
    -- the whole reset.
    IF EXISTS (SELECT 1 FROM dvteste.ddl WHERE objid::bigint <= limite) THEN
      RAISE EXCEPTION 'a limpeza alcançou um objeto do modelo';
    END IF;
    DELETE FROM dvteste.ddl;
  END IF;
  FOR r IN SELECT q.relid, q.valor, q.chamada FROM dvteste.sequencias q LOOP
    PERFORM setval(r.relid, r.valor, r.chamada);
  END LOOP;
  -- The tables written (the trigger's notes, or a size other than the
  -- model's), those whose foreign keys reach them (TRUNCATE wants them
  -- together) and those that inherit from them (TRUNCATE empties them too)
  -- are emptied at once and get the model's rows back.
  WITH RECURSIVE alvo(relid) AS (
    SELECT m.relid FROM dvteste.modelo m
      WHERE pg_relation_size(m.relid) <> m.tamanho OR m.relid IN (SELECT s.relid FROM dvteste.sujas s)
    UNION
    SELECT c.relid FROM alvo a JOIN LATERAL (
      SELECT f.conrelid AS relid FROM pg_constraint f WHERE f.contype = 'f' AND f.confrelid = a.relid
      UNION ALL
      SELECT i.inhrelid FROM pg_inherits i WHERE i.inhparent = a.relid) c ON true)
  SELECT array_agg(relid) INTO alvos FROM alvo;
  IF alvos IS NOT NULL THEN
    SELECT string_agg(x::regclass::text, ', ') INTO texto FROM unnest(alvos) x;
    EXECUTE 'TRUNCATE ' || texto;
    FOR r IN SELECT m.restaura FROM dvteste.modelo m WHERE m.relid = ANY (alvos) AND m.restaura IS NOT NULL LOOP
      EXECUTE r.restaura;
    END LOOP;
  END IF;
  DELETE FROM dvteste.sujas;
  RETURN '';
END $f$)SQL",
    // A digest of the database's content and objects, which a run with
    // DV_TEST_PG_CONFERE=1 compares after every reset with the one the
    // database had when it was made.
    R"SQL(CREATE FUNCTION dvteste.assinatura() RETURNS text LANGUAGE plpgsql AS $f$
DECLARE
  r record;
  h text := '';
  x text;
BEGIN
  FOR r IN SELECT m.relid FROM dvteste.modelo m ORDER BY m.relid LOOP
    EXECUTE format('SELECT md5(coalesce(string_agg(t::text, E''\n'' ORDER BY t::text), '''')) FROM ONLY %s t',
                   r.relid::regclass) INTO x;
    h := md5(h || r.relid || x);
  END LOOP;
  FOR r IN SELECT q.relid FROM dvteste.sequencias q ORDER BY q.relid LOOP
    EXECUTE format('SELECT last_value || '' '' || is_called FROM %s', r.relid::regclass) INTO x;
    h := md5(h || x);
  END LOOP;
  SELECT md5(string_agg(format('%s %s %s %s', c.oid, c.relname, c.relkind, c.reloptions), ',' ORDER BY c.oid)) INTO x
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema';
  h := md5(h || x);
  SELECT md5(string_agg(format('%s %s %s %s', a.attrelid, a.attnum, a.attname, a.atttypid), ','
                        ORDER BY a.attrelid, a.attnum))
    INTO x FROM pg_attribute a JOIN dvteste.modelo m ON m.relid = a.attrelid WHERE a.attnum > 0;
  h := md5(h || x);
  SELECT md5(string_agg(format('%s %s %s', p.oid, p.proname, md5(p.prosrc)), ',' ORDER BY p.oid)) INTO x
    FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
    WHERE n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema';
  h := md5(h || x);
  SELECT md5(string_agg(format('%s %s %s', t.oid, t.tgname, t.tgenabled), ',' ORDER BY t.oid)) INTO x FROM pg_trigger t;
  h := md5(h || x);
  SELECT md5(string_agg(format('%s %s', t.oid, t.typname), ',' ORDER BY t.oid)) INTO x
    FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace
    WHERE n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema';
  h := md5(h || x);
  SELECT md5(string_agg(format('%s %s', c.oid, c.conname), ',' ORDER BY c.oid)) INTO x FROM pg_constraint c;
  h := md5(h || x);
  SELECT md5(coalesce(string_agg(format('%s %s', e.oid, e.evtenabled), ',' ORDER BY e.oid), '')) INTO x
    FROM pg_event_trigger e;
  RETURN md5(h || x);
END $f$)SQL",
    // Also in replica mode: the reset's own drops are seen (and checked).
    "CREATE EVENT TRIGGER dvteste_ddl ON ddl_command_end EXECUTE FUNCTION dvteste.anota_ddl()",
    "ALTER EVENT TRIGGER dvteste_ddl ENABLE ALWAYS",
    "CREATE EVENT TRIGGER dvteste_drop ON sql_drop EXECUTE FUNCTION dvteste.anota_drop()",
    "ALTER EVENT TRIGGER dvteste_drop ENABLE ALWAYS",
    // The highest identifier of the model's objects (and of this machinery).
    R"SQL(INSERT INTO dvteste.limite
  SELECT max(o) FROM (SELECT max(oid::bigint) AS o FROM pg_class UNION ALL SELECT max(oid::bigint) FROM pg_proc
                      UNION ALL SELECT max(oid::bigint) FROM pg_trigger UNION ALL SELECT max(oid::bigint) FROM pg_type
                      UNION ALL SELECT max(oid::bigint) FROM pg_namespace
                      UNION ALL SELECT max(oid::bigint) FROM pg_constraint
                      UNION ALL SELECT max(oid::bigint) FROM pg_attrdef
                      UNION ALL SELECT max(oid::bigint) FROM pg_rewrite
                      UNION ALL SELECT max(oid::bigint) FROM pg_event_trigger) m)SQL",
};

void RunRaw(db::Connection& c, const QString& sql) {
  // Straight to the driver: the statements are not parsed for parameters.
  QSqlQuery q(c.Handle());
  if (!q.exec(sql)) db::RaiseSqlError(q.lastError());
}

// The prepared copy of a template (the model's, or template1 for a database
// without the model), named by a digest of the template and of the
// statements above, made once for the server like the template itself.
QString PgPreparedTemplate(const db::ConnectionParams& server, db::Connection& admin, const QString& from) {
  static const QString preparoDigest = [] {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const char* st : kPreparo) h.addData(QByteArrayView(st, qstrlen(st) + 1));
    return QString::fromLatin1(h.result().toHex());
  }();
  const QString name =
      QStringLiteral("dvprep_%1")
          .arg(QString::fromLatin1(
              QCryptographicHash::hash((from + preparoDigest).toUtf8(), QCryptographicHash::Sha256).toHex().left(16)));
  return PgTemplateUmaVez(
      server, admin, name,
      [&from](const QString& building) {
        return QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(building, from);
      },
      [](db::Connection& c) {
        const db::TransactionTicket t = c.StartTransaction();
        for (const char* st : kPreparo) RunRaw(c, QString::fromUtf8(st));
        c.Commit(t);
      });
}

// DV_TEST_PG_CONFERE=1: every reset is checked against the database as made.
bool Checking() {
  static const bool on = qEnvironmentVariable("DV_TEST_PG_CONFERE") == QLatin1String("1");
  return on;
}

class PgPool {
 public:
  static PgPool& Get() {
    static PgPool pool;
    return pool;
  }

  // The server's connection that creates and drops databases (kept for the
  // process), and whether this process's databases can be reset.
  db::Connection& Admin(const db::ConnectionParams& server) {
    if (!admin_) {
      auto c = std::make_unique<db::Connection>();
      c->Open(server);
      createdb_ = PgCanCreateDatabases(*c);
      const bool super = c->SelectValue(QStringLiteral("SELECT CASE WHEN rolsuper THEN 1 ELSE 0 END FROM pg_roles "
                                                       "WHERE rolname = current_user"))
                             .toInt() == 1;
      // pg_terminate_backend waits for the session's end from version 14 on,
      // and STRATEGY FILE_COPY exists from 15 on.
      const int version = c->SelectValue(QStringLiteral("SELECT current_setting('server_version_num')")).toInt();
      resettable_ = createdb_ && super && version >= 150000 &&
                    qEnvironmentVariable("DV_TEST_PG_BANCO_POR_TESTE") != QLatin1String("1");
      server_ = server;
      admin_ = std::move(c);
    }
    return *admin_;
  }
  bool CanCreate() const { return createdb_; }

  // A database of this process with the model (or empty), free for a test;
  // null when there is none to lend (the caller makes its own).
  PgShared* Take(bool withDataModel) {
    if (!resettable_) return nullptr;
    PgShared& s = withDataModel ? model_ : empty_;
    if (s.inUse) return nullptr;
    if (s.name.isEmpty()) {
      s.from = PgPreparedTemplate(server_, *admin_, withDataModel ? PgTemplate(server_, *admin_) : QStringLiteral("template1"));
      const QString name = UniqueName();
      WhileInUse(*admin_, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(name, s.from));
      s.name = name;
      s.keeper = std::make_unique<db::Connection>();
      db::ConnectionParams p = server_;
      p.database = name;
      s.keeper->Open(p);
      RunRaw(*s.keeper, QStringLiteral("SET session_replication_role = replica"));
      RunRaw(*s.keeper, QStringLiteral("SET jit = off"));
      if (Checking()) s.signature = s.keeper->SelectValue(QStringLiteral("SELECT dvteste.assinatura()")).toString();
    }
    s.inUse = true;
    return &s;
  }

  // Brings the database back to the model for the next test; where the
  // reset cannot, the database is dropped (the next test makes a new one).
  void Give(PgShared& s) {
    QString why;
    try {
      why = s.keeper->SelectValue(QStringLiteral("SELECT dvteste.restaura()")).toString();
      if (why.isEmpty()) {
        ++resets_;
        s.inUse = false;
        if (Checking() && s.keeper->SelectValue(QStringLiteral("SELECT dvteste.assinatura()")).toString() != s.signature) {
          const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
          fprintf(stderr, "DV_TEST_PG_CONFERE: o banco não voltou ao modelo depois de %s.%s\n",
                  t ? t->test_suite_name() : "?", t ? t->name() : "?");
          ++differences_;
          Drop(s);
        }
        return;
      }
    } catch (const std::exception& e) {
      why = MensagemDe(e);
    }
    RegistraIgnorado("dvtest::PgPool", "o banco de teste é feito de novo do modelo", why);
    ++remade_;
    Drop(s);
  }

  // Drops the databases of this process (at its end).
  void Release() {
    for (PgShared* s : {&model_, &empty_})
      if (!s->name.isEmpty())
        Ignora("dvtest::PgPool", "o banco de teste some com o servidor de teste", [&] { Drop(*s); });
    admin_.reset();
  }

  PgResetCounts Counts() const { return {resets_, remade_}; }
  int Differences() const { return differences_; }

 private:
  void Drop(PgShared& s) {
    s.keeper.reset();
    const QString name = s.name;
    s.name.clear();
    s.inUse = false;
    WhileInUse(*admin_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
  }

  db::ConnectionParams server_;
  std::unique_ptr<db::Connection> admin_;
  bool createdb_ = false;
  bool resettable_ = false;
  PgShared model_, empty_;
  int resets_ = 0, remade_ = 0, differences_ = 0;
};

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
    PgPool& pool = PgPool::Get();
    db::Connection& admin = pool.Admin(params_);
    if ((shared_ = pool.Take(withDataModel))) {
      // The process's own database, as the model left it.
      params_.database = shared_->name;
      modelReady = withDataModel;
    } else if (pool.CanCreate()) {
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
  try {
    conn_->Open(params_);
    if (withDataModel && !modelReady) schema::UpdateDataModel(*conn_);
  } catch (...) {
    Release();
    throw;
  }
}

FreshDatabase::~FreshDatabase() { Release(); }

void FreshDatabase::Release() {
  conn_.reset();
  if (shared_) {
    PgShared* s = shared_;
    shared_ = nullptr;
    Ignora("FreshDatabase", "o banco de teste some com o servidor de teste", [&] { PgPool::Get().Give(*s); });
    return;
  }
  if (database_.isEmpty() && schema_.isEmpty()) return;
  Ignora("FreshDatabase", "o banco de teste some com o servidor de teste", [&] {
    db::Connection& admin = PgPool::Get().Admin(PgParams());
    // FORCE: a second connection of the test may still be open.
    if (!database_.isEmpty())
      WhileInUse(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    else
      admin.ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
  });
  database_.clear();
  schema_.clear();
}

PgResetCounts PgResets() { return PgPool::Get().Counts(); }

int ReleaseTestDatabases() {
  PgPool::Get().Release();
  return PgPool::Get().Differences();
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
  // SetUp may have failed before the database existed (a server that cannot be reached).
  if (fresh_ && db::Connection::Default() == &fresh_->Db()) db::Connection::SetDefault(nullptr);
  fresh_.reset();
}

}  // namespace dvtest

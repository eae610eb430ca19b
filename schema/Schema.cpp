#include "schema/Schema.h"

#include <QRegularExpression>
#include <QSet>

#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"

namespace schema {

QStringList SplitStatements(const QString& text) {
  QStringList out;
  QString current;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    QString line = raw;
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().startsWith(QLatin1String("--"))) continue;
    current += line + QLatin1Char('\n');
    if (line.trimmed().endsWith(QLatin1Char(';'))) {
      QString stmt = current.trimmed();
      stmt.chop(1);
      if (!stmt.trimmed().isEmpty()) out << stmt.trimmed();
      current.clear();
    }
  }
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

bool HasDataModel(db::Connection& c) { return c.Catalog().TableExists(QStringLiteral("DVSCHEMA")); }

void AttachWis(db::Connection& c) {
  if (c.GetEngine() != db::Engine::SQLite) return;
  bool anexado = false;
  for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT name FROM pragma_database_list")))
    if (v.toString().compare(QLatin1String("WIS"), Qt::CaseInsensitive) == 0) anexado = true;
  if (!anexado) {
    if (c.InTransaction()) throw db::EDatabaseError(QStringLiteral("Banco de dados WIS não anexado."));
    const QString principal = c.Params().database;
    const QString arquivo = principal.isEmpty() || principal == QLatin1String(":memory:")
                                ? QStringLiteral(":memory:")
                                : principal + QStringLiteral(".wis");
    c.ExecSQL(QStringLiteral("ATTACH DATABASE :ARQUIVO AS WIS"), {{QStringLiteral("ARQUIVO"), {arquivo, db::FieldType::String}}});
  }
  QStringList existentes;
  for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT UPPER(name) FROM WIS.sqlite_master WHERE type = 'table'")))
    existentes << v.toString();
  for (const EmbeddedFile& f : EmbeddedFiles()) {
    if (!QString::fromUtf8(f.name).endsWith(QLatin1String("_wis.pg.sql"))) continue;
    for (const QString& stmt : SplitStatements(QString::fromUtf8(f.text))) {
      const QRegularExpressionMatch m =
          QRegularExpression(QStringLiteral("^\\s*CREATE TABLE (?:IF NOT EXISTS )?WIS\\.(\\w+)"), QRegularExpression::CaseInsensitiveOption)
              .match(stmt);
      if (!m.hasMatch() || existentes.contains(m.captured(1).toUpper())) continue;
      c.ExecSQL(stmt);
    }
  }
  c.Catalog().Invalidate();
}

void RunSchemaStatement(db::Connection& c, const QString& stmt) {
  // "ALTER TABLE t ADD COLUMN IF NOT EXISTS c ...": the guarded add of a
  // column to a table another file created. PostgreSQL knows the form;
  // SQLite does not, so the catalogue is asked first and the column added
  // without the guard only when it is missing.
  static const QRegularExpression guarded(
      QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+COLUMN\\s+IF\\s+NOT\\s+EXISTS\\s+(\\w+)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = guarded.match(stmt);
  if (m.hasMatch() && c.GetEngine() == db::Engine::SQLite) {
    c.Catalog().Invalidate();
    if (c.Catalog().ColumnExists(m.captured(1), m.captured(2))) return;
    static const QRegularExpression guarda(QStringLiteral("\\s+IF\\s+NOT\\s+EXISTS\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString semGuarda = stmt;
    const qsizetype inicio = m.capturedStart(2);
    const QRegularExpressionMatch g = guarda.match(semGuarda.left(inicio));
    if (g.hasMatch()) semGuarda.replace(g.capturedStart(), g.capturedLength(), QStringLiteral(" "));
    c.ExecSQL(c.GetDialect().SchemaStatement(semGuarda));
    c.Catalog().Invalidate();
    return;
  }
  c.ExecSQL(c.GetDialect().SchemaStatement(stmt));
}

int UpdateDataModel(db::Connection& c) {
  const db::Dialect& dialect = c.GetDialect();
  if (!HasDataModel(c)) {
    c.ExecSQL(QStringLiteral("CREATE TABLE DVSCHEMA (ARQUIVO VARCHAR(100) NOT NULL, APLICADO TIMESTAMP, PRIMARY KEY (ARQUIVO))"));
    c.Catalog().Invalidate();
  }
  // The files applied, read at once: a program or test that connects to an
  // up-to-date database asks one question, not one per file.
  QSet<QString> applied;
  for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT ARQUIVO FROM DVSCHEMA"))) applied.insert(v.toString());
  int count = 0;
  for (const EmbeddedFile& f : EmbeddedFiles()) {
    const QString name = QString::fromUtf8(f.name);
    if (!dialect.AppliesSchemaFile(name) || applied.contains(name)) continue;
    const db::TransactionTicket transacao = c.StartTransaction();
    try {
      for (const QString& stmt : SplitStatements(QString::fromUtf8(f.text))) RunSchemaStatement(c, stmt);
      c.ExecSQL(QStringLiteral("INSERT INTO DVSCHEMA (ARQUIVO, APLICADO) VALUES (:A, :D)"),
                {{QStringLiteral("A"), {name, db::FieldType::String}},
                 {QStringLiteral("D"), {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
      c.Commit(transacao);
    } catch (const Exception& e) {
      c.Rollback(transacao);
      c.Catalog().Invalidate();
      throw db::EDatabaseError(QStringLiteral("Erro ao criar o modelo de dados (%1): %2").arg(name, e.Message()));
    }
    ++count;
  }
  c.Catalog().Invalidate();
  return count;
}

}  // namespace schema

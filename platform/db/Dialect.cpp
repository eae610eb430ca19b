#include "platform/db/Dialect.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/Errors.h"

namespace db {

// Made in SqliteDialect.cpp and PostgresDialect.cpp.
std::unique_ptr<Dialect> NewSqliteDialect();
std::unique_ptr<Dialect> NewPostgresDialect();

std::unique_ptr<Dialect> Dialect::For(Engine engine) {
  return engine == Engine::PostgreSQL ? NewPostgresDialect() : NewSqliteDialect();
}

void Dialect::CheckSequenceName(const QString& sequence) {
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!ident.match(sequence).hasMatch())
    throw EDatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(sequence));
}

QString Dialect::SameValueSql(const QString& column, const QString& mark, FieldType) const {
  return column + QStringLiteral(" = ") + mark;
}

QStringList Dialect::ReadTables(QSqlDatabase& db) const {
  QSqlQuery q(db);
  if (!q.exec(TablesSql())) RaiseSqlError(q.lastError());
  QStringList out;
  while (q.next()) out << q.value(0).toString();
  return out;
}

}  // namespace db

#include "platform/db/Dialect.h"

#include <QRegularExpression>

#include "platform/db/Errors.h"

namespace db {

QString Dialect::ServerDateTimeSql() const {
  if (engine_ == Engine::PostgreSQL) return QStringLiteral("SELECT CAST(clock_timestamp() AS TIMESTAMP) AS DATAHORA");
  // The embedded database's server is this machine: its local clock.
  return QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') AS DATAHORA");
}

QString Dialect::LimitRows(const QString& select, int n) const {
  return select + QStringLiteral(" LIMIT %1").arg(n);
}

QString Dialect::ForUpdate() const {
  return engine_ == Engine::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

QString Dialect::BlobType() const {
  return engine_ == Engine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
}

qint64 Dialect::NextSequenceValue(Connection& c, const QString& sequence) const {
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!ident.match(sequence).hasMatch())
    throw EDatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(sequence));
  if (engine_ == Engine::PostgreSQL) {
    return c.SelectValue(QStringLiteral("SELECT nextval(:SEQ)"), {{QStringLiteral("SEQ"), {sequence.toLower(), FieldType::String}}})
        .toLongLong();
  }
  c.ExecSQL(QStringLiteral("INSERT INTO DVSEQUENCIA (NOME, VALOR) SELECT :NOME, 0 WHERE NOT EXISTS "
                           "(SELECT 1 FROM DVSEQUENCIA WHERE NOME = :NOME)"),
            {{QStringLiteral("NOME"), {sequence.toUpper(), FieldType::String}}});
  return c.SelectValue(QStringLiteral("UPDATE DVSEQUENCIA SET VALOR = VALOR + 1 WHERE NOME = :NOME RETURNING VALOR"),
                       {{QStringLiteral("NOME"), {sequence.toUpper(), FieldType::String}}})
      .toLongLong();
}

}  // namespace db

#include "base/copiaRegistro.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace copia_registro {

int CopiaRegistro(db::Connection& con, const QString& tabela, const QString& onde, const conv::Binds& chave,
                  const QMap<QString, db::BoundValue>& novos) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT * FROM ") + tabela + QStringLiteral(" WHERE 1 <> 1")};
  q.Open();
  const QStringList colunas = q.FieldNames();
  q.Close();
  QStringList valores;
  conv::Binds b = chave;
  for (const QString& c : colunas) {
    const auto it = novos.constFind(c.toUpper());
    if (it == novos.constEnd()) {
      valores << c;
      continue;
    }
    valores << QStringLiteral(":NOVO_") + c.toUpper();
    b.append({QStringLiteral("NOVO_") + c.toUpper(), it.value()});
  }
  return con.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4")
                            .arg(tabela, colunas.join(QLatin1Char(',')), valores.join(QLatin1Char(',')), onde),
                        b);
}

void InsereRegistro(db::Connection& c, const QString& tabela, const QMap<QString, db::BoundValue>& colunas) {
  QStringList nomes, marcas;
  conv::Binds b;
  for (auto it = colunas.cbegin(); it != colunas.cend(); ++it) {
    nomes << it.key();
    marcas << QLatin1Char(':') + it.key();
    b.append({it.key(), it.value()});
  }
  c.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
            b);
}

}  // namespace copia_registro

#pragma once
// Copies rows of a table inside the database: every column as it is, but
// the columns given, which take the values given (the row's new key among
// them). The SQL names only the table's own columns, as the catalogue gives
// them. Beside it, the insert of a row from the columns given.
#include <QMap>
#include <QString>

#include "base/conversoes.h"

namespace copia_registro {
// INSERT INTO tabela SELECT ... FROM tabela WHERE <onde>, with `onde`'s
// parameters in `chave`; `novos` replaces columns by bound values. The
// table is named by the code, never by input.
int CopiaRegistro(db::Connection& c, const QString& tabela, const QString& onde, const conv::Binds& chave,
                  const QMap<QString, db::BoundValue>& novos);
// INSERT INTO tabela of the columns given, bound; the table and the column
// names come from the code, never from input.
void InsereRegistro(db::Connection& c, const QString& tabela, const QMap<QString, db::BoundValue>& colunas);
}  // namespace copia_registro

#pragma once
// The titles a person reads for the columns and tables of the data model
// that a screen shows without a caption of its own (lookups, lists, the
// import's destination): "CODPARC" is "Cód. Parceiro", "TGFPAR" is
// "Parceiros". Empty for a name the list does not hold.
#include <QString>

namespace db {

QString TituloColuna(const QString& coluna);
// The title of a column of that table: its own when the table gives the
// name a meaning of its own, else the shared one above.
QString TituloColuna(const QString& tabela, const QString& coluna);
QString TituloTabela(const QString& tabela);

}  // namespace db

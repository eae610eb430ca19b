#pragma once
// Columns of the partner card's sheets beyond their fixed lists: the
// user-defined extra columns of a table joined to a sheet's statement, and
// the user's column arrangement (order and widths) kept among the sheet's
// own settings lines.
#include <QStringList>

class TTovQuery;
namespace db {
class DataSet;
class Query;
}  // namespace db

namespace colunasFicha {

// The select items of the table's extra columns under the alias
// ("FIN.AD_X AS FINAD_X"), to be appended to a statement that the sheet
// builds itself; the query receives their field definitions (labels,
// formats) for every later opening. `opcoes`, when given, receives the
// filter editor's option lines. Empty when the table has none. The query's
// statement is left empty. `ordenaveis`, when given, receives the select
// items of the columns a list may be sorted by: all but memos and long
// texts.
QStringList ColunasAdicionais(const QString& tabela, const QString& alias, db::Query& query, QStringList* opcoes,
                              QStringList* ordenaveis = nullptr);

// Applies an arrangement kept in settings lines: for each position n, the
// field named under the first of `prefixos` + n that has an entry is moved
// to position n and takes the width (in characters) kept under "W" + that
// key. An entry naming no field of the query, or a width that is no
// positive number, is skipped.
void AplicaLayout(TTovQuery& query, const QStringList& conf, const QStringList& prefixos);
// Only the widths of such an arrangement, for a dataset whose fields were
// just made (so that its grid takes them before it sizes the columns).
void AplicaLarguras(db::DataSet& dataset, const QStringList& conf, const QStringList& prefixos);
// Writes the query's arrangement: prefixo + n the field at position n,
// "W" + prefixo + n its width in characters; other lines stay.
void GravaLayout(const TTovQuery& query, QStringList& conf, const QString& prefixo);

}  // namespace colunasFicha

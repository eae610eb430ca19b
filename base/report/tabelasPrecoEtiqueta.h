#pragma once
// What the two product-label dialogs share: the price tables valid on a day
// (each table's version with the latest DTVIGOR not after it) and the
// fields of their label rows.
#include <QString>
#include <QStringList>

#include "platform/os/DateTime.h"

namespace db {
class Connection;
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

namespace etiquetas {

// The price-table list: CODTAB, DTVIGOR, DTALTER, NUTAB and, with
// `comOrigem`, CODTABORIG; parameter HOJE.
QStringList SQLTabelasPreco(bool comOrigem);
// Opens the list for the day.
void AbreTabelasPreco(db::Query& tabelas, TDateTime hoje);
// The current version (NUTAB) of a table in the price-table version query
// for the day; -1 when it has none.
int VersaoTabela(db::Connection& c, int codTab, TDateTime hoje);

// Defines the fields of a label table from "NAME:type:size" entries (type
// I integer, S small integer, T text, F float, C currency, D date-time)
// and opens it.
void DefineCampos(db::MemoryTable& tabela, const QStringList& campos);

}  // namespace etiquetas

#pragma once
// Writing prices: the dated version of a price table (TGFTAB) and the price
// of a product in it (TGFEXC), safe for two workstations at once.
#include <QString>

#include "platform/db/Connection.h"

class TDmTSI;

// The version (NUTAB) of price table codTab valid from dtVigor, made when
// the table has none for that date (numbered by the counter "TGFTAB";
// CODTABORIG = codTab when comOrigem). The counter row stays locked until
// the transaction ends, so two workstations confirming prices of the same
// day end with one version. 0 when none could be made.
qint64 VersaoTabelaPreco(TDmTSI& dm, int codTab, const db::BoundValue& dtVigor, const db::BoundValue& dtAlter,
                         bool comOrigem);

// Sets the price of a product in a version: its TGFEXC row is changed, or
// made (TIPO "V") when missing; a row another workstation made meanwhile is
// changed instead.
void GravaPrecoVersao(db::Connection& c, qint64 nuTab, qint64 codProd, qint64 codLocal, const QString& controle,
                      double vlrVenda);

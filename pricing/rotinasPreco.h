#pragma once
// Reading a whole version's prices, and writing prices: the dated version of
// a price table (TGFTAB) and the price of a product in it (TGFEXC), safe for
// two workstations at once.
#include <QHash>
#include <QString>

#include "platform/db/Connection.h"

class TDmTSI;

// Every price of a version in one read, by product, under the rule of the
// price routine STP_OBTEM_PRECO2 (location 0, lot " ", a null price 0): a
// product missing from the result has the price 0 there as well.
QHash<qint64, double> PrecosVersao(db::Connection& c, qint64 nuTab);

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

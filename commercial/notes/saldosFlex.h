#pragma once
#include <QVariantMap>
#include <QtGlobal>

namespace db {
class Connection;
}

// The flex balances a note's seller works with: the seller's limits and
// balance (DESCMAX, ACRESCMAX, SALDODISP, GRUPORETENCAO, CODFORMFLEX), the
// partner's balance (SALDODISPPARC) and the increases and discounts the
// note's own items already carry (TOTACREPED, TOTDESCPED: sums of
// VLRACRESCDESC over items of positive sequence; 0 when nuNota is -1).
// Empty when the seller does not exist.
QVariantMap LeSaldosFlex(db::Connection& c, qint64 codVend, qint64 codParc, qint64 nuNota);

#pragma once
// Completing a Z reduction by hand: the changed columns of one TGFECF row
// written in a transaction of its own (a savepoint inside a caller's), one
// audit row per changed column with its value before, and the row's digest
// computed again from what it now holds.
#include <QHash>
#include <QVariant>

class TDmTSI;

namespace paf {

// The columns a user may complete.
const QStringList& ColunasComplementoECF();
// `novos`: column -> new value (dates as QDate, totals as numbers); columns
// outside the list are refused. Returns how many columns changed.
int GravaComplementoECF(TDmTSI& dm, qint64 nuEcf, const QHash<QString, QVariant>& novos);

}  // namespace paf

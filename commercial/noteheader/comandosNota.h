#pragma once
// The writes of the header's commands, apart from the window: the notes a
// failed confirmation made deleted whole, the freight order's item made
// ready for its billing and the billed note tied to the transported one,
// and a return's links given back to the orders its items served.
#include <QList>
#include <QVariantMap>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace comandosNota {

// The notes go whole through the cancellation module (items, links,
// titles, stock effects, their freight-invoice rows and the header; without
// that module the rows the note owns), in one unit of work kept only when
// every note went. A note already gone is passed over. On a failure
// `atual` holds the note it stopped at.
void ExcluiNotasGeradas(TDmTSI& dm, const QList<qint64>& notas, qint64& atual);

// The freight order's first pending freight service item (as read: NUNOTA,
// SEQUENCIA, QTDNEG, VLRUNIT, VLRTOT, QTDENTREGUE, DECVLR, SEQMAX) made to
// carry the freight `frete`: when its balance is not the freight, one unit
// at the freight's value is split off into a new item and the rest keeps the
// remaining value; else the item delivers one more unit at that value.
void PreparaItemFrete(db::Connection& c, const QVariantMap& item, num::Decimal frete);

// The billed freight note takes the fiscal coupon's number (`numCF`).
void NumeraNotaFrete(db::Connection& c, qint64 nuNota, qint64 numCF);
// The billed freight note tied to the transported note in TGFNCT.
void LigaNotaTransportada(db::Connection& c, qint64 nuNota, qint64 numNota, TDateTime dtNeg, const num::Decimal& vlrNota,
                          int codModDoc);

// A return gives its quantities back to the orders its returned items
// served: for each link of the return to a sold item, the sold item's own
// order links (highest order first) take a negative link each, until the
// link's quantity, and the return's, is given back.
void LigaDevolucaoOrigem(db::Connection& c, qint64 nuNota);

}  // namespace comandosNota

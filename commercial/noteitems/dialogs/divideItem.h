#pragma once
// Splitting one stored note item into several items of the same product:
// the item itself keeps the first part, each further part becomes a copy of
// it with the note's next sequence (taken while the note's row is locked, so
// two users splitting items of one note never get the same sequence). The
// quantity of each part is its own; the item's total, discount and tax
// values are shared by quantity (two decimals) and the last part takes what
// is left, so the parts always add up to the item. The item's order links
// (TGFVAR to other notes) are shared out in the order of their origin,
// oldest first: each part takes from the first link still holding quantity,
// each new link row keeps the columns of its own source link, and a link
// quantity beyond what the parts take stays on the first part.
//
// Used by the split by lot, the split by barcode and the serving of lots by
// validity. All of it is one unit of work: nothing stays written when any
// step fails.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

struct TParteItem {
  num::Decimal qtd;
  QString controle = QStringLiteral(" ");  // lot (" " none)
  int codLocal = 0;
  // Filled by the split: the item sequence the part became.
  qint64 sequencia = 0;
};

enum class TLigacaoPropria {
  Recusa,   // a link of the item to its own note refuses the split
  Mantem,   // it stays on the first part, untouched
};

// The refusal when the parts do not add up to the item's quantity.
inline const QString kQtdDiferenteDaNota =
    QStringLiteral("Quantidade digitada deve ser igual a quantidade negociada na nota.");
inline const QString kItemExcluidoPorOutro =
    QStringLiteral("O item em questão foi excluído por outro usuário do sistema!!!");
inline const QString kLigacaoPropriaNota = QStringLiteral(
    "Não preparado para itens referenciados pela própria nota (exemplo: Produto Acabado e suas Mat.Primas).");

// Splits item (nuNota, sequencia) into the parts, in their order; returns
// them with their sequences. The parts must add up exactly to the item's
// QTDNEG (kQtdDiferenteDaNota). Runs as a transaction of its own, or inside
// the caller's (a savepoint: the caller ends its transaction).
QList<TParteItem> DivideItem(db::Connection& c, qint64 nuNota, qint64 sequencia, QList<TParteItem> partes,
                             TLigacaoPropria propria = TLigacaoPropria::Recusa);

// The shares of a value over quantities: each but the last part gets
// round(valor x qtd / total, 2); the last the rest. Empty for no parts.
QList<num::Decimal> RateiaPorQuantidade(num::Decimal valor, num::Decimal total, const QList<num::Decimal>& qtds);

#pragma once
// The rows the margin analysis of a note writes, apart from its window: the
// analysis' working costs (TGFARE, one session per open analysis), the
// simulated values tried on the note inside an undone transaction, and the
// result written into the order, refused when the note changed since it
// was read.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace margemEdicao {

// TGFARE's key of the costs kept with a result written into the order.
inline const QString kSessaoGravada = QStringLiteral(" ");

// What the note and its items hold now (status, totals, each item's
// product, quantity and values): the analysis compares it with what it read.
QString Assinatura(db::Connection& c, qint64 nuNota);

// One item's simulated values.
struct TValorItem {
  int sequencia = 0;
  num::Decimal vlrUnit, vlrDesc;
};
// The note takes the simulated header discount and the items their unit
// value, total (quantity x unit) and discount; the caller's transaction
// holds them (the recalculation undoes them, the order's write keeps them).
void EscreveValores(db::Connection& c, qint64 nuNota, num::Decimal vlrDescTot, const QList<TValorItem>& itens);

// One item's two unit costs in the analysis.
struct TCustoItem {
  int sequencia = 0;
  num::Decimal custo, custo2;
};
// The item's costs in the session's rows: written over the row there is,
// inserted when there is none (or straight away when `novo`).
void GravaCusto(db::Connection& c, qint64 nuNota, const QString& sessao, const TCustoItem& custo, bool novo = false);
// The session's rows written again, all in one transaction.
void RegravaCustos(db::Connection& c, qint64 nuNota, const QString& sessao, const QList<TCustoItem>& custos);
// The session's rows go.
void ApagaCustos(db::Connection& c, qint64 nuNota, const QString& sessao);

// The analysis' result written into the order, in one transaction: the
// note's row locked and read again, refused when it no longer exists
// ("Número da Nota inválido"), when it was confirmed ("Nota confirmada não
// pode ser alterada."), when it has an NF-e situation ("Nota com situação
// de NF-e não pode ser alterada.") or when it no longer holds what the
// analysis read (`assinaturaLida`, "Nota alterada por outro usuário.");
// else the values are written, the taxes computed again and the session's
// costs become the kept ones.
void GravaPedido(db::Connection& c, qint64 nuNota, const QString& sessao, const QString& assinaturaLida,
                 num::Decimal vlrDescTot, const QList<TValorItem>& itens);

}  // namespace margemEdicao

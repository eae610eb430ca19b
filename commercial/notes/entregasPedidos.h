#pragma once
// What a note delivered to the orders it serves, kept on the orders
// themselves: each link (TGFVAR) a note writes to an order item adds its
// served quantity (QTDATENDIDA) to the item's QTDENTREGUE, an item whose
// quantity is all delivered stops being pending, and an order without
// pending items stops being pending too. A note that goes away (deleted or
// cancelled) gives back what its links delivered.
//
// The orders are the notes of TIPMOV P, O and J (the kinds billing asks to be
// pending). Every routine runs on the caller's connection inside the
// caller's transaction, so that what a note delivered is written with the
// note: another workstation that reads the order after the commit sees it
// served.
#include <QList>
#include <QtGlobal>

namespace db {
class Connection;
}

// Adds `qtd` to the delivered quantity of one order item (nothing for a
// zero quantity or an item of a note that is not an order).
void RegistraEntregaPedido(db::Connection& c, qint64 nuNotaOrig, qint64 sequenciaOrig, double qtd);

// The orders the note's links served (order kinds, served quantity not 0).
QList<qint64> PedidosAtendidosPelaNota(db::Connection& c, qint64 nuNota);

// Closes the items the note served whose quantity is all delivered
// (|QTDNEG| - |QTDENTREGUE| <= 0), then the headers of the served orders
// left without a pending item.
void EncerraPedidosAtendidos(db::Connection& c, qint64 nuNota);

// Closes the header of each of these orders that has no pending item left.
void EncerraCabecalhosSemPendencia(db::Connection& c, const QList<qint64>& pedidos);

// Before a note's links are deleted: takes what each link delivered off its
// order item (never below 0), makes the items with quantity to deliver
// pending again and their orders too.
void DevolveEntregasPedidos(db::Connection& c, qint64 nuNota);

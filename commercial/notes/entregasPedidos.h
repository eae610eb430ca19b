#pragma once
// What a note delivered to the orders it serves, kept on the orders
// themselves: each link (TGFVAR) a note writes to an order item adds its
// served quantity (QTDATENDIDA) to the item's QTDENTREGUE, and an item whose
// quantity is all delivered stops being pending. A note that goes away
// (deleted or cancelled) gives back what its links delivered. The order's
// own pending mark is left to the screens that keep it (marking not pending,
// the approval reset of orders left pending, billing company by company).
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

// Closes the order items the note served whose quantity is all delivered
// (|QTDNEG| - |QTDENTREGUE| <= 0).
void EncerraPedidosAtendidos(db::Connection& c, qint64 nuNota);

// Before a note's links are deleted: takes what each link delivered off its
// order item (never below 0) and makes the items with quantity to deliver
// pending again. sequencia not 0: the links of that item of the note only
// (an item that is deleted).
void DevolveEntregasPedidos(db::Connection& c, qint64 nuNota, qint64 sequencia = 0);

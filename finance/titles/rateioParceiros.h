#pragma once
// The apportionment of a payable over partners, apart from its windows:
// the receivables the partners get for their shares, checked one by one
// and against the payable's value, and written with the group (TGFRAP)
// in one transaction.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace rateioParceiros {

// One receivable of the group as the window holds it. NuFin 0 is a new
// one: its columns are those typed in the window (Colunas), or copies of
// the payable as stored when Colunas is empty. A receivable read from the
// database keeps its partner and value as read, so that a share another
// user changed meanwhile is not overwritten.
struct TReceita {
  qint64 CodParc = 0;
  num::Decimal Valor;
  qint64 NuFin = 0;
  qint64 CodParcLido = 0;
  num::Decimal ValorLido;
  QVariantMap Colunas;
  bool Alterada() const { return NuFin == 0 || CodParc != CodParcLido || Valor != ValorLido; }
};
// What the new receivables take from the window's parameters (0 or an
// invalid date: the payable's own).
struct TParametros {
  qint64 CodTipOper = 0, CodTipTit = 0;
  QDate DtVenc;
};

// A receivable's checks at its post.
void ConfereReceita(db::Connection& c, const TReceita& r);
// The receivables must add up to the payable.
void ConfereTotais(num::Decimal despesa, num::Decimal receitas);
// The operation type of new receivables: its version at `referencia` (the
// latest when invalid), which must be of the financial kind. Returns its
// DHALTER.
QVariant VersaoTopFinanceira(db::Connection& c, qint64 codTipOper, const QDateTime& referencia = {});
// Appends the title's group row (TIPO "R") and returns the group: a new
// one from the "TGFRAP" counter when nuRateio is 0.
qint64 GravaRateioParceiro(db::Connection& c, qint64 nuFin, int recDesp, qint64 nuRateio);
// The payable of the group a receivable belongs to (0 when none).
qint64 DespesaDoRateio(db::Connection& c, qint64 nuFinReceita);
// Checks every new or changed receivable and the total against the payable
// (as stored, its row locked), then, in one transaction (a savepoint inside
// the caller's): deletes the receivables of `excluidas` (NUFIN with the
// partner and value as read), changes the changed ones, writes the new ones
// and gives the payable and each of them its group row; the group as
// stored must then add up to the payable. A receivable written off, or
// changed or deleted by another user since it was read, refuses with
// nothing written. Returns the group.
qint64 Confirma(db::Connection& c, qint64 nuFinDespesa, const QList<TReceita>& receitas, const TParametros& p,
                const QList<TReceita>& excluidas = {});

}  // namespace rateioParceiros

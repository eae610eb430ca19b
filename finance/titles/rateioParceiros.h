#pragma once
// The apportionment of a payable over partners, apart from its windows:
// the receivables the partners get for their shares, checked one by one
// and against the payable's value, and written with the group (TGFRAP)
// in one transaction.
#include <QDate>
#include <QList>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace rateioParceiros {

struct TReceita {
  qint64 CodParc = 0;
  num::Decimal Valor;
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
// Appends the title's group row (TIPO "R") and returns the group: a new
// one from the "TGFRAP" counter when nuRateio is 0.
qint64 GravaRateioParceiro(db::Connection& c, qint64 nuFin, int recDesp, qint64 nuRateio);
// Checks every receivable and the total against the payable (as stored),
// then writes the receivables as copies of the payable and gives the
// payable and each of them its group row, in one transaction (a savepoint
// inside the caller's). Returns the group.
qint64 Confirma(db::Connection& c, qint64 nuFinDespesa, const QList<TReceita>& receitas, const TParametros& p);

}  // namespace rateioParceiros

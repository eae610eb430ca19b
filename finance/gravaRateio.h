#pragma once
// The writes of the apportionment window, apart from its widgets: the
// document's lock, its apportionment rows rebuilt from the combined tables
// or copied to a new title, the budget's value of the title and the
// document's "apportioned" mark. Each runs in its own transaction, or in
// the caller's when one is open.
#include <QChar>
#include <QList>

#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace gravaRateio {

// The document's row locked (a title "F", a note "E", else a criterion).
void TravaDocumento(db::Connection& c, QChar tipo, qint64 numero);

// One apportionment row: nature, cost centre and project, and its share.
struct TLinha {
  qint64 cod[3] = {0, 0, 0};
  num::Decimal perc;
};
// A stored row as read, with its account.
struct TLinhaGravada {
  qint64 cod[3] = {0, 0, 0};
  double perc = 0;
  qint64 codCtaCtb = 0;
};

// The document locked, its rows deleted and the given ones inserted (typed,
// by the logged user, now).
void RegravaLinhas(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 numero, const QList<TLinha>& linhas);

// The rows copied to the new title `novoNumero`, with their accounts.
void DuplicaLinhas(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 novoNumero, const QList<TLinhaGravada>& linhas);

// The title's value after the budget check: parked in VLRALIBERAR while the
// budget waits for a release (`espera`); else given back to VLRDESDOB when
// that is 0 (`devolve`).
void GravaValorOrcamento(TDmTSI* dm, db::Connection& c, qint64 nuFin, num::Decimal valor, bool espera, bool devolve);

// The note's ("E") or title's ("F") RATEADO mark set to "S" or "N" when it
// differs.
void MarcaRateado(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 numero, bool rateado);

}  // namespace gravaRateio

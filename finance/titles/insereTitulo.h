#pragma once
// The one insert of a financial title (a TGFFIN row) for every caller
// outside finance: the caller fills a request, finance claims the number,
// checks the amounts, holds the note's titles against a limit under the
// note's row lock and writes the row.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

#include "base/conversoes.h"
#include "platform/num/Decimal.h"

class TDmTSI;

namespace titulos {

// A title to insert. Each filled column is written, each empty one takes the
// table's default; `Outras` carries the further columns with the binding
// each caller gives them.
struct TPedidoTitulo {
  qint64 NuFin = 0;  // 0: the next number of the "TGFFIN" counter
  std::optional<qint64> CodEmp;
  std::optional<qint64> NuNota;
  std::optional<qint64> CodNat;
  std::optional<qint64> CodParc;
  std::optional<qint64> CodTipOper;
  std::optional<QDateTime> DhTipOper;  // the operation type's version
  std::optional<qint64> RecDesp;       // 1 receivable, -1 payable, 0 none
  std::optional<num::Decimal> VlrDesdob;
  std::optional<QDate> DtNeg;
  std::optional<QDate> DtVenc;
  conv::Binds Outras;

  // When set, the titles of NuNota with this title's RECDESP, this one
  // included, may not sum past it: the note is locked and its titles read
  // again inside the transaction, so two users adding titles to one note
  // take turns and the second is checked on what the first stored.
  std::optional<num::Decimal> LimiteNota;
  QString MensagemLimite;  // the refusal; empty: the routine's own text
};

// Inserts the title inside the caller's transaction (its own when none is
// open) and returns its NUFIN. Refuses a counter with no number left, a
// RECDESP other than 1, -1 or 0, a negative value, a note that does not
// exist when a limit is given, and a note whose titles would pass it.
qint64 InsereTitulo(TDmTSI& dm, const TPedidoTitulo& pedido);

// Inserts a copy of title `nuFinOrigem` made by the server, every column as
// stored but the given ones, and returns the copy's NUFIN (the one given
// among the changes, else the next number of the counter); refuses a title
// that does not exist with `mensagemSemOrigem`.
qint64 CopiaTitulo(TDmTSI& dm, qint64 nuFinOrigem, const conv::Binds& alteracoes, const QString& mensagemSemOrigem);

}  // namespace titulos

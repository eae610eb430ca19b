#pragma once
// The one insert of a financial title (a TGFFIN row) and of a bank movement
// (a TGFMBC row) for every caller outside finance: the caller fills a
// request, finance claims the numbers, checks the amounts, holds the note's
// titles against a limit under the note's row lock, writes the rows and
// records the title in the user's open register; and the number a note's
// titles take when the note is numbered after they were made.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

#include "base/conversoes.h"
#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}  // namespace db

namespace titulos {

// A bank movement to insert: VLRLANC is never negative, RECDESP gives the
// direction. Each filled column is written, each empty one takes the table's
// default; `Outras` carries the further columns (DTLANC, DHTIPOPER, ORIGMOV,
// ...) with the binding each caller gives them.
struct TPedidoMovimentoBancario {
  qint64 NuBco = 0;         // 0: the next number of the "TGFMBC" counter
  int EmpresaContador = 1;  // the counter's company (the register's closing draws from company 0)
  std::optional<qint64> CodCtaBcoInt;
  std::optional<qint64> CodLanc;
  std::optional<qint64> CodTipOper;
  std::optional<qint64> RecDesp;  // 1 money in, -1 money out
  std::optional<num::Decimal> VlrLanc;
  conv::Binds Outras;
};

// Inserts the bank movement inside the caller's transaction (its own when
// none is open) and returns its NUBCO. Refuses a counter with no number left,
// a RECDESP other than 1 or -1, a negative value, a column given twice and a
// number given among the further columns.
qint64 InsereMovimentoBancario(TDmTSI& dm, const TPedidoMovimentoBancario& pedido);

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

  // When set, this bank movement is written first, in the same transaction,
  // and its NUBCO is the title's NUBCO (which `Outras` then may not give).
  std::optional<TPedidoMovimentoBancario> MovimentoBancario;
  // When set, the title is recorded in the user's open register after it is
  // written (a cash movement of origin "F" with the title's RECDESP, value
  // and bank movement; nothing when no register is open).
  bool MovimentoCaixa = false;
};

// Inserts the title inside the caller's transaction (its own when none is
// open) and returns its NUFIN. Refuses a counter with no number left, a
// RECDESP other than 1, -1 or 0, a negative value, a note that does not
// exist when a limit is given, a note whose titles would pass it, and what
// InsereMovimentoBancario and the cash movement refuse; nothing of the
// request stays written when a step is refused.
qint64 InsereTitulo(TDmTSI& dm, const TPedidoTitulo& pedido);

// Inserts a copy of title `nuFinOrigem` made by the server, every column as
// stored but the given ones, and returns the copy's NUFIN (the one given
// among the changes, else the next number of the counter); refuses a title
// that does not exist with `mensagemSemOrigem`.
qint64 CopiaTitulo(TDmTSI& dm, qint64 nuFinOrigem, const conv::Binds& alteracoes, const QString& mensagemSemOrigem);

// The titles of note `nuNota` that carry no number (NUMNOTA null or 0) take
// the note's number `numNota`: titles made before the note had one (an NF-e
// numbered when its lot is made); the boleto, the duplicate and the search
// by note number read it. A number a title was given of its own stays.
// Returns how many titles took it.
int NumeraTitulosDaNota(db::Connection& c, qint64 nuNota, qint64 numNota);

}  // namespace titulos

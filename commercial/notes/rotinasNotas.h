#pragma once
#include <QString>
#include <QtGlobal>
// Database routines of the note engine, registered by name (platform/db
// StoredProc) and run on the caller's connection inside its transaction.
//
// STP_CONFIRMANOTA2 (P_NUNOTA integer, P_PROVISAO "S"/"N", P_RECDESP
// integer): confirms a note in the database:
//   - the header row is locked and its status read again: a note already
//     confirmed (by another session meanwhile) is refused with
//     kNotaConfirmadaEnquantoDigitava and nothing is moved;
//   - the header and its items get STATUSNOTA "L";
//   - every item whose ATUALESTOQUE is not 0 moves its own stock row
//     (TGFEST of CODEMP, CODPROD, CODLOCAL = CODLOCALORIG, CONTROLE,
//     CODPARC 0, STATUSLOTE "N"; made when missing) by ATUALESTOQUE x
//     QTDNEG, in RESERVADO for an item with RESERVA "S", else in ESTOQUE;
//     the update locks the row, so that two sessions moving the
//     same row serialise;
//   - the note's titles (TGFFIN by NUNOTA) take PROVISAO and RECDESP; a note
//     with P_RECDESP not 0 and no title gets its titles from the finance
//     generator (RegistroDmGeraFin).
// Every statement is bound and checked: a failure raises and the caller
// rolls back.

// Moves the stock rows of a note's items as the confirmation does (same
// rows, same rule), for a note written already confirmed: the confirmation
// of such a note does not run the routine again.
namespace db {
class Connection;
}
void MovimentaEstoqueNota(db::Connection& c, qint64 nuNota);
// Moves one stock row by a signed quantity (its stock, or its reserved
// quantity), by the same rule: a quantity of an item corrected after its
// stock moved moves the row by the difference.
void MovimentaEstoqueItem(db::Connection& c, qint64 codEmp, qint64 codProd, qint64 codLocal, const QString& controle,
                          bool reserva, double quantidade);

// Whether a TIPMOV is of a purchase (O, C, E).
inline bool EhTipMovCompra(const QString& tipMov) {
  return tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E");
}

// The price list of the table code in force at the moment (the greatest
// NUTAB of TGFTAB with DTVIGOR not after it), 0 when none is.
int VersaoTabelaPreco(db::Connection& c, int codTab, double momento);

// The refusal of a note that another user confirmed meanwhile.
inline const QString kNotaConfirmadaEnquantoDigitava = QStringLiteral("A nota foi CONFIRMADA enquanto você digitava.");

// A note's header row, locked until the transaction ends (SELECT ... FOR
// UPDATE where the engine locks rows; SQLite's transaction already keeps
// other writers out) and read again under the lock. Operations on one note
// (confirm, cancel) take it before they decide, so that a second session
// waits for the first one's commit and then sees what it left.
struct TNotaTravada {
  bool existe = false;
  QString status;     // STATUSNOTA, trimmed
  qint64 numNota = 0;
};
TNotaTravada TravaNota(db::Connection& c, qint64 nuNota);

// Registers the routines (once per process; later calls do nothing).
void RegistraRotinasNotas();

// The last header status write of STP_CONFIRMANOTA2 in this process: the
// note and db::TableRowsEpoch of TGFCAB right before and right after it (a
// caller that kept the header row tells from them whether that write was
// the only one to the table since its read).
struct TStatusConfirmado {
  qint64 nuNota = 0;
  quint64 epocaAntes = 0;
  quint64 epocaDepois = 0;
};
TStatusConfirmado UltimoStatusConfirmado();

#pragma once
#include <QtGlobal>
// Database routines of the note engine, registered by name (platform/db
// StoredProc) and run on the caller's connection inside its transaction.
//
// STP_CONFIRMANOTA2 (P_NUNOTA integer, P_PROVISAO "S"/"N", P_RECDESP
// integer): confirms a note in the database:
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

// Registers the routines (once per process; later calls do nothing).
void RegistraRotinasNotas();

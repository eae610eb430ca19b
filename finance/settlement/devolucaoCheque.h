#pragma once
// The return of a deposited cheque that came back unpaid, for one written-off
// title: a withdrawal on the bank account, a settled reversal title of the
// opposite sign, a new open title the partner owes again, the commissions
// moved to the two new titles, optionally the partner's credit blocked, and
// the return recorded with its reason (TGFMDC). No widget here: the dialog
// (filDevolucaoCheque.h) gathers the choices and calls these.
//
// The whole return runs in one scoped transaction (a savepoint inside a
// caller's); the title is taken only while it is written off and not yet
// returned, so that two users never return the same cheque twice.
#include <QString>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace devolucaoCheque {

using num::Decimal;

struct TDados {
  int codNat = 0, codTipTit = 0, topBaixa = 0, topNovo = 0, codLanc = 0, codCtaBcoInt = 0, codEmpBaixa = 0,
      alinea = 0;
  QString historico = QStringLiteral("DEVOLUCAO DE CHEQUES");
  TDateTime dataDevolucao = 0;
  TDateTime novoVencimento = 0;  // 0: the title's own due date
  Decimal valorDevolvido;        // 0: none typed
  bool bloquear = false;
  // The options of the frame's menu.
  bool altTipTitOrig = false, altTipTitRec = false, permiteDevComisNaoPaga = false, passarNroChequeNroNota = false;
};

// The user may return cheques: the special right of the financial movement
// window, as for the reversal of a write-off.
bool PodeDevolver(TDmTSI& dm);
QString MsgSemDireito();
// The checks before a return, in their order; the first that fails raises
// its message. valorBaixado: the written-off value the caller passes.
void Valida(TDmTSI& dm, const TDados& d, Decimal valorBaixado);
// Processes the return of the title deposited by the bank movement nuBco;
// gives the return number (NUDEV).
qint64 Processa(TDmTSI& dm, const TDados& d, qint64 nuBco, qint64 nuFin);

}  // namespace devolucaoCheque

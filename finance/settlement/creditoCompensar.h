#pragma once
// A customer's overpayment kept as credit: the user's credit preferences
// (form settings "FINPCC"), the receivable credit title written off for the
// surplus on the write-off's bank movement and the payable credit title left
// open, tied to the overpaid title by one settlement number of kind "X";
// and the refusal to write off alone a title that belongs to an early
// settlement.
#include <QDateTime>
#include <QString>

#include "finance/settlement/lancamentoBaixa.h"

class TDmTSI;

namespace creditoCompensar {

using num::Decimal;

struct TPreferenciasCredito {
  int CodNat = 0, CodCenCus = 0, CodTop = 0, CodProj = 0;
  QDateTime DhAlterTop;  // the version of the TOP valid at the write-off date
};
// Reads and checks the user's preferences at the write-off date; raises
// "As Preferências para Crédito a Compensar não foram configuradas." and the
// TOP refusals.
TPreferenciasCredito CarregaPreferenciasCredito(TDmTSI& dm, int codUsu, TDateTime dhBaixa);

// The refusal of an early-settled title (empty when the title may go), when
// USAANTECIPBAIX is on.
QString VerificaAntecipacao(TDmTSI& dm, qint64 nuFin);

// The write-off whose surplus becomes credit, as the posting hands it over.
struct TCreditoBaixa {
  const lancamentoBaixa::TLinha* Mestre = nullptr;  // the overpaid title as written off
  qint64 NuBco = 0;
  int CodTipOperBaixa = 0;
  QDateTime DhTipOperBaixa, DhAlter;  // the TOP's version, the server's moment
  int CodUsu = 0;
  int TipTitCredCli = 0;
};
struct TTitulosCredito {
  qint64 NuAcerto = 0, NuFinReceita = 0, NuFinDespesa = 0;
};
// Records the credit of `valor`: the settlement number, the link of the
// overpaid title, the two credit titles with theirs (kind "X") and the cash
// movement of the receivable one. Runs inside the caller's transaction.
TTitulosCredito GeraCreditoCompensar(TDmTSI& dm, const TPreferenciasCredito& pref, const TCreditoBaixa& baixa,
                                     Decimal valor);

// A payment with several titles: the defaults of a credit title laid over a
// payment row that is all surplus, and the payable credit of such a row (its
// value, NUCOMPENS and NUMDUPL the settlement number, left open) with its
// link of kind "A". Run inside the caller's transaction.
lancamentoBaixa::TLinha DefaultsTituloCredito(const TPreferenciasCredito& pref, const TCreditoBaixa& baixa,
                                              qint64 nuAcerto);
qint64 GeraCreditoDespesaSobra(TDmTSI& dm, const TPreferenciasCredito& pref, const TCreditoBaixa& baixa, Decimal valor,
                               qint64 nuAcerto);

// One settlement link row (TGFFRE).
void InsereLigacao(db::Connection& con, qint64 nuAcerto, qint64 nuFin, int codUsu, const QDateTime& dhAlter,
                   const QString& tipAcerto);

}  // namespace creditoCompensar

#pragma once
// The rows of a payment with several titles as the posting of a write-off
// (lancamentoBaixa::Baixa) writes them: prepared before anything is written,
// then numbered, their surplus credits recorded and the added ones inserted
// inside the posting's transaction.
#include <vector>

#include "finance/settlement/creditoCompensar.h"
#include "finance/settlement/lancamentoBaixa.h"

namespace lancamentoBaixa::varios {

struct TPagamentos {
  std::vector<TLinha> Linhas;  // [0]: the title's own row
  std::vector<int> Marcas;     // the MarcaCredito of each row (kept here, never written)
  Decimal Sobra;               // what the crossing row hands back as credit
  Decimal Total;               // what the rows pay, as typed
};

// The total the rows pay, as typed.
Decimal TotalDigitado(const std::vector<TLinha>& digitadas);

// Each row takes the title's columns with what the user typed over them and
// its share of the title's values (`titulo` is the title row as the
// write-off writes it, its VLRBAIXA what is written off). With `pref` the
// surplus becomes credit: the rows are spread with the credit markers and a
// row that is all surplus takes the defaults of a credit title. Refusals
// raise before anything is written.
TPagamentos Prepara(const std::vector<TLinha>& digitadas, const TLinha& titulo, Decimal outrosImpostos, Decimal troco,
                    const creditoCompensar::TPreferenciasCredito* pref, const creditoCompensar::TCreditoBaixa& credito);

// Inside the transaction, after the bank movements: the added rows get their
// NUFIN; a receivable row that is all surplus gets its settlement number of
// kind "A" with its payable credit; every row its cash movement.
void Numera(TDmTSI& dm, TPagamentos& p, const creditoCompensar::TPreferenciasCredito* pref,
            const creditoCompensar::TCreditoBaixa& credito);

// Inserts the added rows with the title's additional columns and their
// links: "A" for a surplus row, none for the crossing row (its "X" link came
// with the credit), else "P" under `nuAcerto` when it is not 0.
void InsereNovos(TDmTSI& dm, const TPagamentos& p, qint64 nuAcerto, const QStringList& adicionais, int codUsu,
                 const QDateTime& agora);

}  // namespace lancamentoBaixa::varios

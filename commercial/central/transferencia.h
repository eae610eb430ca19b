#pragma once
// Generation of one transfer note (movement type T) from the pending
// quantities of marked notes: the rows per product and origin location,
// their checks, and the write of the note with its items linked to the
// origin items they serve and priced at their weighted average. No widgets:
// TfrmGeraTransf drives these.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace transferencia {

// One row of the dialog: a product at an origin location of the notes.
struct TLinhaTransf {
  int CodProd = 0;
  QString DescrProd;
  int CodLocalOrig = 0;
  num::Decimal QtdNeg;         // pending quantity
  num::Decimal QtdEst;         // stock less reserved at the origin location
  num::Decimal VlrUnitLiqMed;  // net value / quantity of the pending items
  num::Decimal QtdeTransf;     // typed
  int LocalDest = 0;           // typed
  int CodEmp = 0;
  QString UsaLocal;
};

// The marked notes must share partner, TOP and company (or, in the
// destination-company mode, negotiation company).
void ValidaNotas(TDmTSI& dm, const QList<qint64>& notas, bool modoEmpresaDestino);
// The rows of the notes' pending items; refuses when there are none.
QList<TLinhaTransf> CarregaItens(TDmTSI& dm, const QList<qint64>& notas);
// The checks of a row as it is posted.
void ValidaLinha(const TLinhaTransf& linha);

struct TDestino {
  int CodEmpDest = 0, CodParc = 0, CodTipOper = 0;
};
// Writes the note in one transaction and answers its NUNOTA. Under the
// origin notes' row locks the pending quantities (less what unconfirmed
// notes already took of them) and the stock are read again; each origin
// item serves, across all rows, at most what it has pending, and only rows
// of its own location.
qint64 GravaNotaTransferencia(TDmTSI& dm, const QList<qint64>& notas, const TDestino& destino,
                              const QList<TLinhaTransf>& linhas);

}  // namespace transferencia

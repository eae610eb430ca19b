#pragma once
// The counting of a purchase note by bar code, batch by batch, and its
// conclusion: the note's items split by counted batch, with their values,
// taxes and origin links apportioned to the cent, the batches' validities
// stored and the note approved. No widgets: the window TfrmConfereDesmenb
// drives these.
#include <QDate>
#include <QList>
#include <QString>

#include "commercial/central/conferenciaRegras.h"
#include "platform/num/Decimal.h"

class TDmTSI;

namespace conferencia {

// One batch row of the counting table.
struct TLinhaConferencia {
  num::Decimal QtdNota;       // the batch's note quantity not yet counted
  num::Decimal QtdConferida;  // typed by the counter
  QString Lote;
  QDate Validade, Fabricacao;
};

// The product a bar code found in the note, with its batches still to count.
struct TProdutoConferencia {
  int CodProd = 0;
  QString DescrProd, CodVol;
  QList<TLinhaConferencia> Lotes;
};

// The note's items whose product has the bar code as its reference, an
// alternative unit's or a product bar code; refuses a code of no product
// of the note.
TProdutoConferencia LocalizaProduto(TDmTSI& dm, qint64 nuNota, const QString& codBarra);

// Counted and note quantities of one product of the note.
num::Decimal QtdConferidaProduto(TDmTSI& dm, qint64 nuNota, int codProd);
num::Decimal QtdNotaProduto(TDmTSI& dm, qint64 nuNota, int codProd);

// Stores the counting rows with a quantity (all checked first) as conference
// rows of the note, in one transaction under the note's row lock: the
// note's conference number (a new one for its first rows) and the next
// sequences. codBarra is the scanned code, stored with each row.
void IncluiConferencia(TDmTSI& dm, qint64 nuNota, int codProd, const QString& codBarra,
                       const QList<TLinhaConferencia>& linhas);

// Deletes every conference row of the note (one transaction).
void LimpaConferencia(TDmTSI& dm, qint64 nuNota);

// Splits the note's items by the counted rows, apportions values, taxes and
// links, stores the validities, approves the note and stamps its conference
// rows; all or nothing. Refuses an incomplete count with its details.
void ConcluiConferencia(TDmTSI& dm, qint64 nuNota);

// Writes the links of item (nuNota, sequencia) to the origin items it
// serves (TGFVAR), with the note's status.
void GravaLigacoes(TDmTSI& dm, qint64 nuNota, int sequencia, const QList<TAtendimento>& atendidos,
                   const QString& statusNota);

// Approves the note for invoicing without checking it, in one transaction
// under the note's lock: outside a transfer an item checked beyond its
// negotiated quantity refuses, and the check is recorded first (the
// checking service). Only a confirmed note not yet approved changes.
void AprovaSemConferencia(TDmTSI& dm, qint64 nuNota, bool transferencia);

}  // namespace conferencia

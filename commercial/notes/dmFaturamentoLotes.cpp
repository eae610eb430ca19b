// Lots and validity of billed items.
#include "commercial/notes/dmFaturamento.h"

// Assigns lots to the note's items automatically (LOTEENVIOWMS).
void TdmFaturamento::DefineLotesNota(qint64 nuNota) { Q_UNUSED(nuNota); }


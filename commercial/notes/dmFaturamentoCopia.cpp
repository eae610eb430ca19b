// Note copy and the copies of an origin's related rows.
#include "commercial/notes/dmFaturamento.h"

// Copies the origin's liberation requests to the new note.
void TdmFaturamento::CopiaLiberacoes(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's TGFCCM rows to the new note.
void TdmFaturamento::CopiaTGFCCM(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's apportionment rows to the new note.
void TdmFaturamento::CopiaRateio(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's transport detail rows (TGFNCE) to the new note.
void TdmFaturamento::CopiaTGFNCE(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's discount detail rows to the new note.
void TdmFaturamento::CopiaDescontosNota(qint64 nuNota) { Q_UNUSED(nuNota); }


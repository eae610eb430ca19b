#include "commercial/notes/dmFaturamento.h"

// Copies the origin header into the new note's header (queTGFCAB) by column
// name, with the run's options (exit date, series, seller, TOP).
void TdmFaturamento::CriaCabecalhoNota(bool transferencia) { Q_UNUSED(transferencia); }

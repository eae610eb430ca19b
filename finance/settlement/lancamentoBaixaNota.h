#pragma once
// The headless write-off of a note's titles marked for write-off at
// confirmation (the note engine's port of the immediate write-off,
// commercial/notes/ports/baixaImediataTitulos.h, is registered with it).
#include <QList>

class TDmTSI;

// The open titles of the note whose instalment the payment plan marks BAIXA "S".
QList<qint64> TitulosBaixaNota(TDmTSI& dm, qint64 nuNota);
// Writes each of them off at its amount due; a refusal is shown and the
// next title follows. Answers how many were written off.
int BaixaTitulosNotaSemJanela(TDmTSI& dm, qint64 nuNota);

#pragma once
// The headless write-off of a note's titles marked for write-off at
// confirmation, and its registration as the service the note engine, the
// note header and the NF-e module call.
#include <QList>

class TDmTSI;

// The open titles of the note whose instalment the payment plan marks BAIXA "S".
QList<qint64> TitulosBaixaNota(TDmTSI& dm, qint64 nuNota);
// Writes each of them off at its amount due; a refusal is shown and the
// next title follows. Answers how many were written off.
int BaixaTitulosNotaSemJanela(TDmTSI& dm, qint64 nuNota);
// Makes it the write-off service of confirmed notes (program start, tests).
void RegistraBaixaTitulosNota();

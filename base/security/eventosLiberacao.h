#pragma once
// Vocabulary of the limit events: every rule a person may override is a
// numbered event 1..65 with a display text "NN-Description". The shared list
// is built on first use after login (two lines depend on parameters of the
// logged database) and rebuilt by CarregarEventosLiberacao on demand.
#include <QString>
#include <QStringList>

namespace db {
class Field;
}

// Clears the list and adds one line per event in ascending order. Line 53
// follows the parameter VALM3DTENT; line 64 is present only when
// UTILIZALIBCORTE is "S".
void CarregarEventosLiberacao(QStringList& lista);
// The shared list, filled from the logged database when first asked.
QStringList& ListaEventosLiberacao();
// Forgets the shared list so the next use reads the parameters again (a new
// login, another database).
void EsqueceEventosLiberacao();

// Display handler of every EVENTO field: the shared line whose first two
// characters are the field's value with two digits, empty when none.
void TextoEventoLiberacao(const db::Field& campo, QString& texto);
QString TextoEventoLiberacao(int evento);
// Entry handler: the first two characters of the text as an integer, 0 when
// they are no number.
void GravaEventoLiberacao(db::Field& campo, const QString& texto);
// The event number at the start of a line ("01-..." gives 1), 0 when none.
int NumeroEventoLiberacao(const QString& linha);

// Events that may carry a percentage limit.
bool EventoPercentual(int evento);
// Attaches the display and entry handlers to an EVENTO field.
void LigaCampoEvento(db::Field& campo);

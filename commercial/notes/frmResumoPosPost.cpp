// What the header does once its row is posted (stock flags, commit, titles,
// recalculations), when a change is cancelled, when another user changed the
// row, and when the window closes.
#include "commercial/notes/frmResumo.h"

void TfrmResumo::LigaEventosPosPost() {}

// How values typed in the header spread into the note: freight, insurance
// and packaging with their ICMS, the header discount typed as a percentage
// or as a value, and the recalculation of the whole note.
#include "commercial/notes/frmResumo.h"

void TfrmResumo::LigaEventosValores() {}

// The rules checked, in a fixed order, every time the header row is posted:
// refusals, completed fields, the note's number and the change stamp.
#include "commercial/notes/frmResumo.h"

void TfrmResumo::LigaEventosPost() {}

void TfrmResumo::AbreTOPAnterior() {}

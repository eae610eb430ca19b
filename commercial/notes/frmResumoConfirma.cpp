// The confirmation of a note from the header: checks, the transaction, follow-ups.
#include "commercial/notes/frmResumo.h"

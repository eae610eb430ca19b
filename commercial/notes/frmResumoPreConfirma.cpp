// Checks and preparations of a note before it is confirmed from the header.
#include "commercial/notes/frmResumo.h"

// What the header allows when a note is inserted or deleted.
#include "commercial/notes/frmResumo.h"

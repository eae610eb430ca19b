// Release checks of the header: discount, profit and margin, and the commercial limits.
#include "commercial/notes/frmResumo.h"

// Partner, company and seller changes of the header, and the titles that follow them.
#include "commercial/notes/frmResumo.h"

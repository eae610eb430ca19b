#include "commercial/notes/dmNumeracao.h"

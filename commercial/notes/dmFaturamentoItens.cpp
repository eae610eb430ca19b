#include "commercial/notes/dmFaturamento.h"

#include "commercial/pricing/rotinasComerciais.h"

void RegistraRotinasPreco() {}

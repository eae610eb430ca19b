#include "commercial/pricing/rotinasComerciais.h"

void RegistraRotinasEstoque() {}

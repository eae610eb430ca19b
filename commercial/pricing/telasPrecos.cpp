#include "commercial/pricing/telasPrecos.h"

#include "base/security/modeloMenu.h"

void RegistraTelasPrecos(TModeloMenu& modelo) { (void)modelo; }

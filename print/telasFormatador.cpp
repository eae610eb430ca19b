#include "print/telasFormatador.h"

#include "base/security/modeloMenu.h"

void RegistraTelasFormatador(TModeloMenu& modelo) { (void)modelo; }

#pragma once
// The users screen and the two warehouse copy dialogs: their classes in the
// class registry and their entries in the menu model (their rights).
#include "base/security/modeloMenu.h"

// Codes of subsystem 3's range: the users screen offers every operation
// (last digit 6); the copy dialogs are entries without operations.
constexpr int kCodigoTelaUsuarios = 3406;
constexpr int kCodigoTelaVolUsu = 3410;
constexpr int kCodigoTelaTarefaUsu = 3420;

void RegistraTelasUsuarios(TModeloMenu& modelo);

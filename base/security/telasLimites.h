#pragma once
// The screens of the limits and releases: their classes in the class
// registry and the limits window in the menu model (its rights).
#include "base/security/modeloMenu.h"

// Code of the limits window in the rights tree (subsystem 3's range; insert,
// alter, delete and consult).
constexpr int kCodigoTelaLimites = 3101;

void RegistraTelasLimites(TModeloMenu& modelo);

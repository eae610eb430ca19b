#pragma once
// The e-mail settings screen in the menu model and the class registry.
class TModeloMenu;

void RegistraTelasListas(TModeloMenu& modelo);

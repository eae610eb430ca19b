#pragma once
// The document formatter screens (the general kind and one per module) in
// the menu model and the class registry.
class TModeloMenu;

void RegistraTelasFormatador(TModeloMenu& modelo);

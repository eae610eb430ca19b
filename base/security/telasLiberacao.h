#pragma once
// The release screens in the menu model and the class registry.
class TModeloMenu;

void RegistraTelasLiberacao(TModeloMenu& modelo);

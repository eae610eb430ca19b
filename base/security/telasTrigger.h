#pragma once
// The trigger tools and the about box in the menu model and the class
// registry.
class TModeloMenu;

void RegistraTelasTrigger(TModeloMenu& modelo);

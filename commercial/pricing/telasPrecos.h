#pragma once
// The price screens (sale-price update from a purchase note, price
// variation of products) in the menu model and the class registry.
class TModeloMenu;

void RegistraTelasPrecos(TModeloMenu& modelo);

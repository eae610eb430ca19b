#pragma once
// The price screens (sale-price update from a purchase note, price
// variation of products) in the menu model and the class registry.
class TModeloMenu;

// Rights tags of the two screens (subsystem 6's own range): the price
// update offers insert, alter, delete and query (its confirmation needs
// alter); the variation consult offers query and specials.
constexpr int kCodigoTelaAplicPerc = 6601;
constexpr int kCodigoTelaVarPreProduto = 6603;

void RegistraTelasPrecos(TModeloMenu& modelo);

#pragma once
// The label screens in the menu model and the class registry.
class TModeloMenu;

constexpr int kCodigoTelaModelosEtiqueta = 4351;   // label models (insert, alter, delete, query)
constexpr int kCodigoTelaEtiquetasNotas = 4353;    // product labels of notes (query, specials)
constexpr int kCodigoTelaEtiquetasProdutos = 4363; // product labels from stock (query, specials)

void RegistraTelasEtiquetas(TModeloMenu& modelo);

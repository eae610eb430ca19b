// The header's item tabs: created by the item implementation registered at
// start (none by default).
#include "base/servicos/frmNotaItens.h"
#include "commercial/notes/frmResumo.h"

void TfrmResumo::CriaAbasItens() {
  ItensProdutos = CriaNotaItens(TfrmNotaItens::TTipoAba::Produtos, this);
  ItensServicos = CriaNotaItens(TfrmNotaItens::TTipoAba::Servicos, this);
  ItensMateriasPrimas = CriaNotaItens(TfrmNotaItens::TTipoAba::MateriasPrimas, this);
}

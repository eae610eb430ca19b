#pragma once
// The books of company 1 regenerated at a workstation from its notes of
// December 2026, as the scenarios of the fiscal files and books use them.
#include <functional>

#include "base/DmTSI.h"
#include "pricing/paramComerciais.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/os/DateTime.h"

namespace dvtest {

// `progresso`, when given, is called before each note; answers the
// generation's first line.
inline QString GeraLivrosDezembro(TDmTSI& dm, std::function<void(int)> progresso = {}) {
  CarregarParamComerciais(true);
  TDmGeracao g(dm);
  g.Progresso = std::move(progresso);
  livros::TArgsNotas n;
  n.Empresa = 1;
  n.Inicio = os::EncodeDate(2026, 12, 1);
  n.Fim = os::EncodeDate(2026, 12, 31);
  g.GeraNotas(n, livros::TOpcoesEmpresa::DaEmpresa(dm, 1));
  return g.Mensagens.first();
}

}  // namespace dvtest

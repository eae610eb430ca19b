// One workstation generating the fiscal books of company 1 from its notes
// of December 2026: both workstations wait at the barrier before the
// generation takes the company's lock.
#include "base/DmTSI.h"
#include "commercial/pricing/paramComerciais.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/os/DateTime.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// GeraLivrosNotas: answers the result lines of the generation.
const RegistroCenario geraLivrosNotas("GeraLivrosNotas", [](TDmTSI& dm, const QStringList&) {
  CarregarParamComerciais(true);
  TDmGeracao g(dm);
  g.AntesDaTrava = [] { Barreira::EsperaEstacao(); };
  livros::TArgsNotas a;
  a.Empresa = 1;
  a.Inicio = os::EncodeDate(2026, 12, 1);
  a.Fim = os::EncodeDate(2026, 12, 31);
  g.GeraNotas(a, livros::TOpcoesEmpresa::DaEmpresa(dm, 1));
  return g.Mensagens.first();
});

}  // namespace

}  // namespace dvtest

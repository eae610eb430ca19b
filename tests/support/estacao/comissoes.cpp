// Commissions of one note computed by two workstations at once: each
// computes the note's commissions, waits at the barrier for the other and
// then writes.
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "services/commissions/comissoes.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ComissaoNota NUNOTA: the note seller's commissions; answers the totals,
// or "!" and the refusal.
const RegistroCenario comissaoNota("ComissaoNota", [](TDmTSI& dm, const QStringList& a) {
  comissoes::TCalculoComissao calculo(dm);
  calculo.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  comissoes::TPedidoComissao p;
  p.nuNota = a.value(0).toLongLong();
  p.vendedorNota = true;
  p.notas = QStringLiteral("(%1)").arg(p.nuNota);
  try {
    const comissoes::TTotaisComissao t = calculo.CalculaComissaoNota(p);
    return t.vendedores.Texto(2) + QLatin1Char(' ') + t.gerentes.Texto(2);
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

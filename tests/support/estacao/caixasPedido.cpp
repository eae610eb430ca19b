// Boxes of drums linked to orders by two workstations at once.
#include "base/DmTSI.h"
#include "commercial/purchasing/caixasPedido.h"
#include "platform/Exception.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// VinculaCaixas NUNOTA CAIXA...: links the boxes to the order and confirms;
// answers "OK" or "ERRO " and the refusal.
const RegistroCenario vinculaCaixas("VinculaCaixas", [](TDmTSI& dm, const QStringList& a) {
  caixas::TCaixasPedido c(dm.dba);
  c.AbreNota(a.value(0).toLongLong());
  for (const QString& caixa : a.mid(1))
    for (int i = 0; i < c.Disponiveis.size(); ++i)
      if (c.Disponiveis[i].NroCaixa == caixa) {
        c.Vincula(i);
        break;
      }
  try {
    c.Confirma();
  } catch (const Exception& e) {
    return QStringLiteral("ERRO ") + e.Message();
  }
  return QStringLiteral("OK");
});

}  // namespace

}  // namespace dvtest

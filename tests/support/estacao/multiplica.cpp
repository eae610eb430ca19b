// An order multiplied by one workstation: the copies of the order written
// and committed by the billing module in one transaction.
#include "base/DmTSI.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// MultiplicaPedido NUNOTA N: makes N - 1 copies of the order and answers
// how many orders the database holds then. A failure undoes the run's own
// copies (the billing does it) and fails the workstation with its message.
const RegistroCenario multiplicaPedido("MultiplicaPedido", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  // The user works on the order screen with its insert right.
  dm.ListaAcessos = {QStringLiteral("TFRMRESUMOP=1")};
  TdmFaturamento fat(dm);
  fat.MultiplicaPedido(a.value(0).toLongLong(), a.value(1).toInt(), 0);
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toString();
});

}  // namespace

}  // namespace dvtest

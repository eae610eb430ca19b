// A write-off reversed by two workstations at once through the finance module.
#include "base/DmTSI.h"
#include "base/servicos/IDmTGF.h"
#include "finance/dmTGF.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// EstornoBaixa NUFIN NUBCO VLRBAIXA: reverses the title's write-off,
// answering Yes to every question; answers "ok".
const RegistroCenario estornoBaixa("EstornoBaixa", [](TDmTSI&, const QStringList& a) {
  RegistraDmTGF();
  ui::ScopedScript roteiro;
  auto& fin = dynamic_cast<TdmTGFFinanceiro&>(dmTGF());
  fin.EstornaBaixa(a.value(0).toLongLong(), a.value(1).toLongLong(), 0, num::Decimal::De(a.value(2).toDouble()));
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

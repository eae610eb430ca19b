// Workstations computing a load order's freight: each checks the load
// order without a lock, waits at the barrier for the other and then
// computes.
#include "base/DmTSI.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "platform/Exception.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FreteCarga NUNOTA: the freight of the note's load order by its vehicle
// formula; answers "ok", or "!" and the refusal.
const RegistroCenario freteCarga("FreteCarga", [](TDmTSI& dm, const QStringList& a) {
  TdmOrdemCargaFrete f(dm);
  f.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    f.CalculaFrete(a.value(0).toLongLong(), 0, 1);
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

// A check of an order by bar code recorded by one workstation.
#include "base/DmTSI.h"
#include "commercial/purchasing/conferenciaPedidos.h"
#include "platform/Exception.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ConfereCodBarra NUNOTA CODIGO VEZES: reads the code VEZES times and
// records the check, waiting at the barrier between the readings and the
// recording; answers its NUCONF.
const RegistroCenario confereCodBarra("ConfereCodBarra", [](TDmTSI& dm, const QStringList& a) {
  confbarras::TConferenciaPedidos c(dm);
  c.PreparaNota(a.value(0).toLongLong(), false);
  for (int i = 0; i < a.value(2).toInt(); ++i) {
    const QString aviso = c.LeCodigoBarra(a.value(1));
    if (!aviso.isEmpty()) throw Exception(aviso);
  }
  Barreira::EsperaEstacao();
  c.Grava();
  return QString::number(c.NuConf);
});

}  // namespace

}  // namespace dvtest

// The realised values of one goal posted by two workstations at once: each
// reads its note's realised rows, waits at the barrier for the other and
// then posts into the same goal row.
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "services/goals/metas.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// MetaDaNota NUNOTA: goal 1 recomputed over June 2026 for that note alone;
// answers the rows posted, or "!" and the refusal.
const RegistroCenario metaDaNota("MetaDaNota", [](TDmTSI& dm, const QStringList& a) {
  metasReal::TCalculoMetas metas(dm);
  metas.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    const int n = metas.CalculaMetasFiltradas(1, false, {{QStringLiteral("NUNOTA"), QStringLiteral("="), a.value(0).toLongLong()}},
                                              os::EncodeDate(2026, 6, 30), os::EncodeDate(2026, 6, 1));
    return QString::number(n);
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

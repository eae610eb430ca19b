// Orders billed by one workstation, one after the other, each into a note
// of the sales TOP 20 (committed by the billing module).
#include "base/DmTSI.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FaturaPedidos C|A NUNOTA...: bills each order (C: the note confirmed, A:
// left open) and answers "NEW:NUMNOTA" per order, comma-separated. A
// failure undoes the billing's own transaction (the billing does it) and
// fails the workstation with its message; none is left open.
const RegistroCenario faturaPedidos("FaturaPedidos", [](TDmTSI& dm, const QStringList& a) {
  const bool confirmar = a.value(0) == QLatin1String("C");
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  TdmFaturamento fat(dm);
  fat.Espera = [](int) {};
  QStringList notas;
  for (const QString& n : a.mid(1)) {
    fat.DefineTOPDestino(20);
    const qint64 nova = fat.FaturaPedido(n.toLongLong(), false, false, false, QStringLiteral("V"),
                                         QStringLiteral("P"), false, confirmar, 0);
    notas << QStringLiteral("%1:%2").arg(nova).arg(
        dm.dba
            .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), {nova, db::FieldType::Integer}}})
            .toLongLong());
  }
  return notas.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

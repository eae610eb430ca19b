// Automatic transfers between companies written by one workstation, one
// note after the other (each run commits its own transfer notes).
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// TransfereNotas NUNOTA...: writes the transfer notes of each note and
// answers "NUNOTA:NUMNOTA" per transfer note, comma-separated. A failure
// fails the workstation with its message (the run gave back its own
// transaction).
const RegistroCenario transfereNotas("TransfereNotas", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  TdmTransfAutEntreEmp transf(dm);
  QStringList notas;
  for (const QString& n : a) {
    transf.GeraTransferenciaNota(n.toLongLong());
    for (qint64 nova : std::as_const(transf.NotasTransferencia))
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

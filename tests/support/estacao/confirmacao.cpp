// Notes confirmed by one workstation, one after the other, each in its own
// transaction committed by the note engine.
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ConfirmaNotas NUNOTA...: confirms the notes (without the checks before
// confirming: the numbering and the stock are what run side by side) and
// answers their numbers, comma-separated.
const RegistroCenario confirmaNotas("ConfirmaNotas", [](TDmTSI& dm, const QStringList& a) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmNumeracaoMotor& motor = DmNumeracao();
  QStringList numeros;
  for (const QString& n : a) {
    const qint64 nuNota = n.toLongLong();
    motor.VerificaAntes = false;
    TRestauraFlagsNumeracao restaura(motor);
    motor.ConfirmaNota(nuNota);
    numeros << dm.dba
                   .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                   .toString();
  }
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

// The settlement of a title with its monthly withholding, as one
// workstation does it: the withholding and the settlement date in one
// transaction.
#include "base/DmTSI.h"
#include "pricing/dmImpostos.h"
#include "finance/dmTGF.h"
#include "platform/os/DateTime.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// RetencaoMensal NUFIN VALUE: settles the title for the value and answers
// the value withheld.
const RegistroCenario retencaoMensal("RetencaoMensal", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  const qint64 nuFin = a.value(0).toLongLong();
  TdmImpostos impostos(dm);
  double retido = 0;
  dm.dba.InOwnTransaction([&] {
    retido = impostos.CalculaRetencaoMensal(true, QString(), dm.DataServidor(), 0, a.value(1).toDouble(), nuFin);
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = :B WHERE NUFIN = :N"),
                   {{QStringLiteral("B"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
                    {QStringLiteral("N"), {nuFin, db::FieldType::Integer}}});
  });
  return QString::number(retido, 'f', 2);
});

}  // namespace

}  // namespace dvtest

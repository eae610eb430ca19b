// Two users cancel the SAME note at once through the cancellation module,
// its checks, reason and all. Arguments: "T=<msecs since the epoch>" (the
// moment to act) and the NUNOTA. The answer is "NUNOTA=0" when this
// workstation cancelled it, "NUNOTA!message" when it was refused.
#include <QLineEdit>

#include "base/DmTSI.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/central/filCancelamento.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

const RegistroCenario cancelaNotaValidada("CancelaNotaValidada", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  TfilCancelamento::ExecutaModal = [](TfilCancelamento& d) {
    d.strMot->setText(QStringLiteral("cancelada por duas estações"));
    d.btnOKClick();
    return d.result();
  };
  qint64 momento = 0, nuNota = 0;
  for (const QString& s : a) {
    if (s.startsWith(QLatin1String("T=")))
      momento = s.mid(2).toLongLong();
    else
      nuNota = s.toLongLong();
  }
  TdmCancelNotaCentral m(dm);
  EsperaMomento(momento);
  try {
    m.CancelaNota(nuNota, true);
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
    return QStringLiteral("%1=0").arg(nuNota);
  } catch (const Exception& e) {
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta após: ") + e.Message());
    return QStringLiteral("%1!%2").arg(nuNota).arg(e.Message());
  }
});

}  // namespace

}  // namespace dvtest

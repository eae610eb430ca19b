// Workstations planning separations at once: each writes the task of its
// own separation from the same stock rows.
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "pricing/paramComerciais.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace armazemSeparacao {

// WmsPlanejaSeparacao NUSEPARACAO: the task of the separation planned and
// written in a transaction of its own (dock 3). Answers "ok", or what
// could not be planned, or "!" and the refusal.
const RegistroCenario wmsPlanejaSeparacao("WmsPlanejaSeparacao", [](TDmTSI& dm, const QStringList& a) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmWMSArmazem w(dm);
  w.CarregaParametros();
  const qint64 nuSep = a.value(0).toLongLong();
  try {
    db::Transaction t(dm.dba);
    Barreira::EsperaEstacao();
    QString msg;
    if (w.Separacao().GeraTarefaSeparacao(msg, 3, nuSep, 0, 0) && msg.isEmpty()) {
      w.Separacao().GravaTarefaSeparacao(nuSep, 0, 0);
      t.Commit();
      return QStringLiteral("ok");
    }
    return msg;
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace armazemSeparacao

}  // namespace dvtest

// Workstations of a cancellation in the warehouse: the outbound note
// cancelled at the office, and at the same moment the warehouse terminal
// starting an item of the separation task, or the office planning the
// separation's task (which cuts what no unit can hold).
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

namespace armazemCancelamento {

// The note cancelled: the note taken out of its separations, in a
// transaction of its own. Answers "ok", or "!" and the refusal.
QString Cancela(TDmTSI& dm, qint64 nuNota) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmWMSArmazem w(dm);
  w.CarregaParametros();
  w.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    db::Transaction t(dm.dba);
    w.CancelaSeparacoesNota(nuNota);
    t.Commit();
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

// The terminal marks the task item in execution, holds it over the
// barrier and then commits. Answers the rows it changed.
QString IniciaItem(TDmTSI& dm, qint64 nuTarefa, int sequencia) {
  db::Transaction t(dm.dba);
  const int n = dm.dba.ExecSQL(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'E' WHERE NUTAREFA = :T AND SEQUENCIA = :S "
                                              "AND SITUACAO = 'A'"),
                               {{QStringLiteral("T"), {nuTarefa}}, {QStringLiteral("S"), {sequencia}}});
  Barreira::EsperaEstacao();
  t.Commit();
  return QStringLiteral("terminal %1").arg(n);
}

// The separation's task planned and written (dock 3) once the other
// workstation holds what it read; `depoisDeLer`: this one holds the
// separation it read until the other arrives. Answers "ok", or "!" and the
// refusal.
QString Planeja(TDmTSI& dm, qint64 nuSeparacao, bool depoisDeLer) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmWMSArmazem w(dm);
  w.CarregaParametros();
  if (depoisDeLer) w.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    db::Transaction t(dm.dba);
    if (!depoisDeLer) Barreira::EsperaEstacao();
    QString msg;
    if (!w.Separacao().GeraTarefaSeparacao(msg, 3, nuSeparacao, 0, 0) || !msg.isEmpty())
      return QStringLiteral("?") + msg;
    w.Separacao().GravaTarefaSeparacao(nuSeparacao, 0, 0);
    t.Commit();
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

// WmsCancelaOuInicia cancela NUNOTA | inicia NUTAREFA SEQUENCIA |
// planeja NUSEPARACAO [lido].
const RegistroCenario wmsCancelaOuInicia("WmsCancelaOuInicia", [](TDmTSI& dm, const QStringList& a) {
  if (a.value(0) == QLatin1String("cancela")) return Cancela(dm, a.value(1).toLongLong());
  if (a.value(0) == QLatin1String("planeja"))
    return Planeja(dm, a.value(1).toLongLong(), a.value(2) == QLatin1String("lido"));
  return IniciaItem(dm, a.value(1).toLongLong(), a.value(2).toInt());
});

}  // namespace armazemCancelamento

}  // namespace dvtest

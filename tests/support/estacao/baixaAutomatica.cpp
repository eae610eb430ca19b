// Two users running the automatic write-off over overlapping lists.
#include <QThread>

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixaAutMotor.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// BaixaAutomatica S|G NUFIN...: lists the titles, waits a moment (so that
// both users have listed before either writes) and writes them off
// separately (S) or grouped (G); answers the count written off.
const RegistroCenario baixaAutomatica("BaixaAutomatica", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  ui::ScopedScript semPessoa;
  baixaAut::TBaixaAut b(dm);
  b.CodConta = 1;
  b.TopRec = 900;
  b.LancRec = 1;
  b.TopDesp = 901;
  b.LancDesp = 2;
  b.Separada = a.value(0) == QLatin1String("S");
  b.PorLista = true;
  for (int i = 1; i < a.size(); ++i) b.ListaNUFIN << a[i].toLongLong();
  b.Seleciona();
  QThread::msleep(1500);
  b.Baixa();
  return QString::number(b.Processados);
});

}  // namespace

}  // namespace dvtest

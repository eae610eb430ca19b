// The selection hub of sales orders invoicing on one workstation: the hub
// lists the orders of a partner, marks them all and invoices them as one
// note (destination TOP 20), as a user pressing "Faturar (F2)" does.
#include "base/DmTSI.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/MotorVenda.h"

#include <QCheckBox>
#include <QLineEdit>

namespace dvtest {

namespace {

// FaturaSelecao CODPARC: the hub of P filtered by the partner, every row
// marked and invoiced; answers the new NUNOTA. A refusal fails the
// workstation with its message.
const RegistroCenario faturaSelecao("FaturaSelecao", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  MotorVenda motor(dm);
  TfrmSelecao hub(nullptr, QLatin1Char('P'));
  hub.DireitoFaturar = true;
  hub.pesParceiroIni->setText(a.value(0));
  hub.pesParceiroFim->setText(a.value(0));
  hub.chkNaoPendentes->setChecked(false);
  hub.btnAplicarClick();
  hub.mnuSelecTodosClick();
  const qint64 nova = hub.Faturar(false, false, false, 0);
  return QString::number(nova);
});

}  // namespace

}  // namespace dvtest

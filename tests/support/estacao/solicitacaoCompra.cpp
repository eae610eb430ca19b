// The purchase request of a sales order from the selection hub on one
// workstation: the hub of P lists the partner's orders and the user agrees
// to "Gerar Solicitação de Compra..." on the current one.
#include "base/DmTSI.h"
#include "commercial/central/frmSelecao.h"
#include "pricing/paramComerciais.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

#include <QCheckBox>
#include <QLineEdit>

namespace dvtest {

namespace {

// SolicitacaoCompraHub CODPARC: answers the quotation number written on the
// order. A refusal fails the workstation with its message.
const RegistroCenario solicitacaoCompraHub("SolicitacaoCompraHub", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  script.script.Push(ui::mrYes);
  CarregarParamComerciais(true);
  TfrmSelecao hub(nullptr, QLatin1Char('P'));
  hub.pesParceiroIni->setText(a.value(0));
  hub.pesParceiroFim->setText(a.value(0));
  hub.btnAplicarClick();
  hub.popGerarSolicitCompraClick();
  return dm.dba
      .SelectValue(QStringLiteral("SELECT NUMCOTACAO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), db::BoundValue{hub.NuNotaDaLinha(0)}}})
      .toString();
});

}  // namespace

}  // namespace dvtest

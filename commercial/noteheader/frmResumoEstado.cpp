// The header's state: which actions a state leaves enabled (the new
// header's defaults are the window's values, TResumoValores).
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

void TfrmResumo::dsSingleStateChange() {
  db::DataSet& cab = *queTGFCAB;
  // A closed dataset has no status to read, so the buttons keep their last state.
  if (!cab.Active()) return;
  // A header still being inserted is not stored yet, so there is nothing to confirm.
  if (cab.State() == db::DataSetState::Insert) {
    btnConfirmar->setEnabled(false);
  } else if (NotaSemItens()) {
    // A note without items can be confirmed only when its TOP has COMPLEMENTO S or A. The status
    // rule of the other branch applies as well: neither L nor empty.
    const QString complemento = conv::TextoSeAberto(*queTOP, "COMPLEMENTO");
    if (!queTOP->Active() || (complemento != QLatin1String("S") && complemento != QLatin1String("A")))
      btnConfirmar->setEnabled(false);
    else
      btnConfirmar->setEnabled(conv::TextoSeAberto(cab, "STATUSNOTA") != QLatin1String("L") &&
                               !conv::TextoSeAberto(cab, "STATUSNOTA").isEmpty());
  } else {
    const QString status = conv::TextoSeAberto(cab, "STATUSNOTA");
    btnConfirmar->setEnabled(status != QLatin1String("L") && !status.isEmpty());
  }
  HabilitaBotoes();
  // Approval is offered only while APROVADO is exactly N and the status is not L. An empty
  // APROVADO therefore leaves the button off.
  btnAprovacao->setEnabled(conv::TextoSeAberto(cab, "APROVADO") == QLatin1String("N") &&
                           conv::TextoSeAberto(cab, "STATUSNOTA") != QLatin1String("L"));
  // The check window is not built yet: the entry stays off with its reason.
  if (QAction* conf = Entrada(QStringLiteral("Conferência e Desmembramento...")))
    if (Param().ConfMultCodBar && queTOP->Active() && !conf->property("SemModulo").toBool())
      conf->setEnabled(conv::TextoSeAberto(*queTOP, "EXIGECONF") == QLatin1String("S") && Letra() == QLatin1Char('C'));
}

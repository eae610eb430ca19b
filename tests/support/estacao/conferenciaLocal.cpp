// The remittance of a check by location from the selection hub on one
// workstation: the check's window (answered here as confirmed, with the
// check number given) is followed by the billing of the checked quantities.
#include "base/DmTSI.h"
#include "base/servicos/IFrmConfPedLocal.h"
#include "commercial/central/frmSelecao.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/MotorVenda.h"

#include <QLineEdit>

namespace dvtest {

namespace {

class ConferenciaConfirmada : public TfrmConfPedLocal {
 public:
  bool ConferirPorLocal(qint64, int) override {
    NuConf = Numero;
    return true;
  }
  static inline int Numero = 0;
};

// RemessaConferenciaLocal CODPARC NUCONF: the hub of P filtered by the
// partner, the check by location of its first order; answers the number of
// remittance notes (TOPREMCONFLOC) made from that order. A refusal fails the
// workstation with its message.
const RegistroCenario remessaConferenciaLocal("RemessaConferenciaLocal", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  MotorVenda motor(dm);
  ConferenciaConfirmada::Numero = a.value(1).toInt();
  RegistroFrmConfPedLocal::Registra([] { return new ConferenciaConfirmada; });
  struct Desfaz {
    ~Desfaz() { RegistroFrmConfPedLocal::Registra({}); }
  } desfaz;
  TfrmSelecao hub(nullptr, QLatin1Char('P'));
  hub.pesParceiroIni->setText(a.value(0));
  hub.pesParceiroFim->setText(a.value(0));
  hub.btnAplicarClick();
  hub.popConfPedLocClick();
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COUNT(DISTINCT NUNOTA) FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), db::BoundValue{hub.NuNotaDaLinha(0)}}})
      .toString();
});

}  // namespace

}  // namespace dvtest

// The selection hub of sales on one workstation generating an NF-e lot over
// every listed note, as a user answering Yes to every question does; the
// NF-e module takes its time to send, so that two workstations overlap.
#include <QThread>

#include "base/DmTSI.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/frmSelecao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

class NFeLenta : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  void EnviaLoteNFe(qint64, const QList<qint64>&) override { QThread::msleep(300); }
};

// LoteNFeSelecao: answers "lote:n1,n2,..." (the notes the lot took).
const RegistroCenario loteNFeSelecao("LoteNFeSelecao", [](TDmTSI& dm, const QStringList&) {
  ui::ScopedScript script;
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  dm.CarregaChavesDV();
  dm.ChavesDV.Modulos.NFe = true;
  delete dmNFE.data();
  RegistraFabricaDmNFE([](QObject* dono) -> TdmNFE* { return new NFeLenta(dono); });
  TfrmSelecao hub(nullptr, QLatin1Char('V'));
  hub.btnAplicarClick();
  hub.mnuSelecTodosClick();
  hub.popGerarLoteNFeClick();
  QStringList notas;
  for (qint64 n : hub.NotasUltimoLote) notas << QString::number(n);
  return QString::number(hub.UltimoLoteNFe) + QLatin1Char(':') + notas.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

// Workstations of the warehouse: each reads what it will change, waits at
// the barrier for the other and then writes (a receiving of a note at a
// dock, a booking on a stock row, an event of the log).
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "pricing/paramComerciais.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// WmsRecebe NUNOTA CODDOCA: the note's checks and the dock dialog's check,
// then the receiving. Answers its number, or "!" and the refusal.
const RegistroCenario wmsRecebe("WmsRecebe", [](TDmTSI& dm, const QStringList& a) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmWMSArmazem w(dm);
  w.CarregaParametros();
  const qint64 nuNota = a.value(0).toLongLong();
  const int doca = a.value(1).toInt();
  w.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    w.Envio().ValidaEnvioRecebimento({nuNota});
    w.VerificaDocaEmUso(doca, 0, true, 0);
    return QString::number(w.Envio().GeraRecebimento({nuNota}, doca, false, dm.DataServidor(), 0, 0));
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

// WmsReservaEntrada CODEND QTD: a pending entry of product 1 at the
// address, in a transaction of its own.
const RegistroCenario wmsReservaEntrada("WmsReservaEntrada", [](TDmTSI& dm, const QStringList& a) {
  TdmWMSArmazem w(dm);
  w.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  db::Transaction t(dm.dba);
  w.Estoque().ReservaEntradaPendente(1, 0, QStringLiteral("UN"), QStringLiteral(" "), 1, a.value(0).toInt(),
                                     *num::Decimal::DeTexto(a.value(1)));
  t.Commit();
  return QStringLiteral("ok");
});

// WmsLog MOMENTO: one event of the logged user at the moment (ISO text).
const RegistroCenario wmsLog("WmsLog", [](TDmTSI& dm, const QStringList& a) {
  TdmWMSArmazem w(dm);
  w.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  const TDateTime momento = os::FromQDateTime(QDateTime::fromString(a.value(0), Qt::ISODate));
  return QString::number(w.GravaLogWMS(QStringLiteral("Pedido faturado"), QStringLiteral("600,601"), 0, 600, momento));
});

}  // namespace

}  // namespace dvtest

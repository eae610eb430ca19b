// Fixed assets and production lots at two workstations: asset codes
// generated from the counter, one asset-month depreciated, and lots closed
// by two notes. Each waits at the barrier after its reads and before it
// locks and writes.
#include "assets/fixed/bensNotaMotor.h"
#include "assets/fixed/dmCalcDepreciacaoBens.h"
#include "assets/production/dmFecharLoteProducao.h"
#include "base/DmTSI.h"
#include "pricing/paramComerciais.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// GeraBensSequencial NUNOTA SEQUENCIA CODPROD: generates the item's assets
// with sequential codes and answers them comma-separated.
const RegistroCenario geraBensSequencial("GeraBensSequencial", [](TDmTSI& dm, const QStringList& a) {
  CarregarParamComerciais(true);
  bens::RegistraRotinasBens();
  bens::TBensNotaMotor motor(dm);
  motor.AntesDeNumerar = [] { Barreira::EsperaEstacao(); };
  return motor
      .GeraBensAutomaticamente(a.value(0).toLongLong(), a.value(1).toInt(), a.value(2).toInt(),
                               bens::TBensNotaMotor::Numeracao::Sequencial, {}, 0)
      .join(QLatin1Char(','));
});

// DepreciaMes CODPROD CODBEM AAAA-MM-01: the asset's month, on 1200.
const RegistroCenario depreciaMes("DepreciaMes", [](TDmTSI& dm, const QStringList& a) {
  TdmCalcDepreciacaoBens calc;
  calc.AntesDeTravar = [] { Barreira::EsperaEstacao(); };
  const db::TransactionTicket t = dm.dba.StartTransaction();
  calc.CalculaDepreciacao(a.value(0).toInt(), a.value(1), QDate::fromString(a.value(2), Qt::ISODate), {},
                          num::Decimal::Inteiro(1200), num::Decimal::Inteiro(1200), {});
  dm.Commit(t);
  return QStringLiteral("ok");
});

// FechaLote NUNOTA: closes the note's lots in a transaction of its own.
const RegistroCenario fechaLote("FechaLote", [](TDmTSI& dm, const QStringList& a) {
  TDMFecharLoteProducao fecha;
  fecha.AntesDeTravar = [] { Barreira::EsperaEstacao(); };
  const db::TransactionTicket t = dm.dba.StartTransaction();
  fecha.FecharLote(a.value(0).toLongLong());
  dm.Commit(t);
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

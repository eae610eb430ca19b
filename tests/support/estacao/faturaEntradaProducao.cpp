// The orders waiting for an entry's products invoiced at a workstation:
// the header of the confirmed entry note is on screen before the common
// moment, then its production-entry step runs.

#include "base/DmTSI.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FaturaEntradaProducao T=<msecs since the epoch> NUNOTA: answers the notes
// the step generated ("ok" and their count), "!" and the message when it
// was refused.
const RegistroCenario faturaEntradaProducao("FaturaEntradaProducao", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  const qint64 momento = a.value(0).mid(2).toLongLong();
  const qint64 nuNota = a.value(1).toLongLong();
  TfrmResumo resumo(nullptr, QLatin1Char('C'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  resumo.AbrirNota(nuNota, QLatin1Char('C'));
  EsperaMomento(momento);
  try {
    resumo.FaturaPedidosEntradaProducao();
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("O faturamento deixou a transação aberta."));
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

// A grain sale's return note generated at a workstation: the header of the
// sale is on screen before the common moment, then the return takes the
// producer's authorisations.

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

// DevolucaoGrao T=<msecs since the epoch> NUNOTA: answers "ok" when the
// return note was generated, "!" and the message when it was refused.
const RegistroCenario devolucaoGrao("DevolucaoGrao", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  const qint64 momento = a.value(0).mid(2).toLongLong();
  const qint64 nuNota = a.value(1).toLongLong();
  TfrmResumo resumo(nullptr, QLatin1Char('V'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  resumo.AbrirNota(nuNota, QLatin1Char('V'));
  EsperaMomento(momento);
  try {
    resumo.GeraDevolucaoAutorizacaoVenda();
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A devolução deixou a transação aberta."));
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

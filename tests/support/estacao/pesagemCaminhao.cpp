// Workstations confirming truck weighings at once: each reads which
// weighing is due, waits at the barrier inside its transaction and then
// stores it.
#include "base/DmTSI.h"
#include "base/servicos/IDmLaudo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "logistics/storage/dmArm.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/weighing/confirmaPesagem.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ConfirmaPesagem NUNOTA BRUTO TARA: "ok NUPESAGEM R" (R when a romaneio
// was made, else "-"), or "!" and the refusal.
QString ConfirmaPesagem(TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistroDmArm::Registra([&dm] { return new TdmArmServicos(dm); });
  RegistroDmLaudo::Registra([&dm] { return new TdmLaudoArmazem(dm); });
  ui::ScopedScript roteiro;
  TdmPesagemArmazem pesagem(dm);
  TConfirmaPesagem confirma(dm, pesagem);
  confirma.DentroDaTransacao = [] { Barreira::EsperaEstacao(); };
  DadosPesagem d;
  d.nuNota = a.value(0).toLongLong();
  d.bruto = num::Decimal::Inteiro(a.value(1).toLongLong());
  d.tara = num::Decimal::Inteiro(a.value(2).toLongLong());
  d.codVeiculo = 3;
  d.codParcTransp = 8;
  try {
    const ResultadoPesagem r = confirma.Confirma(d);
    return QStringLiteral("ok %1 %2").arg(r.nuPesagem).arg(r.romaneio != 0 ? QStringLiteral("R") : QStringLiteral("-"));
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

const RegistroCenario confirmaPesagem("ConfirmaPesagem", ConfirmaPesagem);

// PesagemAnterior NUNOTA SEQUENCIA: "ok S" when this station started the
// item's row from the previous tare, "ok N" when it found one.
QString PesagemAnterior(TDmTSI& dm, const QStringList& a) {
  TdmPesagemArmazem pesagem(dm);
  TConfirmaPesagem confirma(dm, pesagem);
  confirma.DentroDaTransacao = [] { Barreira::EsperaEstacao(); };
  try {
    return confirma.CarregaPesagemAnterior(a.value(0).toLongLong(), a.value(1).toInt()) ? QStringLiteral("ok S")
                                                                                        : QStringLiteral("ok N");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

const RegistroCenario pesagemAnterior("PesagemAnterior", PesagemAnterior);

}  // namespace

}  // namespace dvtest

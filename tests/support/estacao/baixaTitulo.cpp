// One title written off by two workstations at once, and the authentication
// counter raised by both.
#include <QStringList>

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "finance/settlement/autentica.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// BaixaTitulo NUFIN: writes the title off at its amount due; answers "ok"
// (a refusal fails the workstation with its message).
const RegistroCenario baixaTitulo("BaixaTitulo", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  lancamentoBaixa::TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(dm, a.value(0).toLongLong());
  // Under a barrier, the other workstation has read the title too.
  Barreira::EsperaEstacao();
  lancamentoBaixa::Baixa(dm, l);
  return QStringLiteral("ok");
});

// BaixaJanela NUFIN: the write-off window on the title, its "&Ok" answered
// at the amount it proposes; answers "ok" (a refusal fails with its message).
const RegistroCenario baixaJanela("BaixaJanela", [](TDmTSI& dm, const QStringList& a) {
  Q_UNUSED(dm);
  RegistraDmTGF();
  TfrmBaixa j;
  j.Respostas = TRespostasBaixa{};
  j.ConfiguraBaixaIndividual();
  return j.BaixaTitulo(a.value(0).toLongLong()) == ui::mrOk ? QStringLiteral("ok") : QStringLiteral("cancelado");
});

// Autentica CODUSU N: raises the user's authentication counter N times;
// answers the numbers, separated by ",".
const RegistroCenario autenticaBaixa("Autentica", [](TDmTSI& dm, const QStringList& a) {
  QStringList numeros;
  for (int i = 0; i < a.value(1).toInt(); ++i)
    numeros << QString::number(autentica::ProximaAutenticacao(dm, a.value(0).toInt()));
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

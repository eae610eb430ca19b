// Two users settling the same titles at once: the return of one cheque and
// the compensation of notes that take the same credit.
#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "finance/settlement/compensacao.h"
#include "finance/settlement/devolucaoCheque.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// DevolveCheque NUBCO NUFIN CONTA: returns the cheque of the title; answers
// the return number.
const RegistroCenario devolveCheque("DevolveCheque", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  ui::ScopedScript semPessoa;
  // The user returns cheques with the window's special right.
  dm.ListaAcessos << QStringLiteral("TFRMMOVFIN=111111");
  devolucaoCheque::TDados d;
  d.codNat = 1;
  d.codTipTit = 4;
  d.topBaixa = 900;
  d.topNovo = 901;
  d.codLanc = 2;
  d.codCtaBcoInt = a.value(2).toInt();
  d.alinea = 11;
  d.dataDevolucao = dm.DataServidor();
  return QString::number(devolucaoCheque::Processa(dm, d, a.value(0).toLongLong(), a.value(1).toLongLong()));
});

// CompensaCredito NUNOTA: compensates the note's customer-credit titles
// against the partner's credits, without a question.
const RegistroCenario compensaCredito("CompensaCredito", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  ui::ScopedScript semPessoa;
  compensacao::TCompensacao c(dm);
  c.ConfiguraCompensacao(compensacao::kCreditoCliente, false);
  c.CompensaAutomaticamente(a.value(0).toLongLong(), QString());
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

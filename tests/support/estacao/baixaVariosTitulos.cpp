// One title paid with several titles by two workstations at once.
#include <QStringList>

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// BaixaVariosTitulos NUFIN VALOR1 VALOR2: pays the title with its own row of
// VALOR1 and an added cash row of VALOR2, the surplus as credit; answers
// "ok" (a refusal fails the workstation with its message).
const RegistroCenario baixaVariosTitulos("BaixaVariosTitulos", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  const qint64 nuFin = a.value(0).toLongLong();
  lancamentoBaixa::TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(dm, nuFin);
  for (const auto& [numero, valor] : {std::pair{nuFin, a.value(1)}, std::pair{qint64(0), a.value(2)}}) {
    lancamentoBaixa::TLinha linha;
    linha.Poe(QStringLiteral("NUFIN"), numero);
    linha.Poe(QStringLiteral("VLRBAIXA"), *num::Decimal::DeTexto(valor));
    linha.Poe(QStringLiteral("CODTIPTIT"), 1);
    l.Pagamentos.push_back(linha);
  }
  l.PerguntaExcesso = [](modelosBaixa::TJurosTroco&) {
    return std::optional<modelosBaixa::TJurosTroco::Escolha>(modelosBaixa::TJurosTroco::CreditoCompensar);
  };
  lancamentoBaixa::Baixa(dm, l);
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

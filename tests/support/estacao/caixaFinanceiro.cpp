// Cash movements of one register recorded by two workstations at once
// through the finance module, each in a transaction of its own.
#include "base/DmTSI.h"
#include "base/servicos/dmTGF.h"
#include "finance/dmTGF.h"
#include "platform/db/Connection.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// MovimentosCaixa NUCAIXA PRIMEIRO N: records N title movements (numbers
// from PRIMEIRO) in the register, each committed at once; answers how many.
const RegistroCenario movimentosCaixa("MovimentosCaixa", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  dm.CaixaAberto = a.value(0).toInt();
  const qint64 primeiro = a.value(1).toLongLong();
  int feitos = 0;
  for (int i = 0; i < a.value(2).toInt(); ++i) {
    db::Transaction t(dm.dba);
    dmTGF().RegistraMovimentoCaixa(primeiro + i, 1, 0, QStringLiteral("F"), *num::Decimal::DeTexto(QStringLiteral("1.25")));
    t.Commit();
    ++feitos;
  }
  return QString::number(feitos);
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// ChamadasCobranca CODPARC PRIMEIRO N: records N collection calls of the
// partner (titles numbered from PRIMEIRO), each committed at once; answers
// how many.
const RegistroCenario chamadasCobranca("ChamadasCobranca", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  const qint64 codParc = a.value(0).toLongLong();
  const qint64 primeiro = a.value(1).toLongLong();
  int feitas = 0;
  for (int i = 0; i < a.value(2).toInt(); ++i) {
    db::Transaction t(dm.dba);
    dmTGF().RegistraChamada(primeiro + i, codParc, dm.CodUsuLogado, QStringLiteral("S"), QString(), QString());
    t.Commit();
    ++feitas;
  }
  return QString::number(feitas);
});

}  // namespace

}  // namespace dvtest

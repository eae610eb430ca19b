// Sales spending the same loyalty card from two workstations at once.
// Arguments: "T=<msecs since the epoch>", the moment to start at, then the
// card, the first note number, the sale's value and how many sales.

#include "base/DmTSI.h"
#include "commercial/partners/dmCartaoFidelidade.h"
#include "platform/Exception.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ConsomeCartao T=... NUFIDEL NUNOTA VALOR N: N sales (notes NUNOTA,
// NUNOTA + 1, ...) of VALOR each spend the card; answers how many were
// recorded.
const RegistroCenario consomeCartao("ConsomeCartao", [](TDmTSI& dm, const QStringList& a) {
  const qint64 cartao = a.value(1).toLongLong();
  const qint64 nota = a.value(2).toLongLong();
  const num::Decimal valor = *num::Decimal::DeTexto(a.value(3));
  const int n = a.value(4).toInt();
  TdmCartaoFidelidadeFicha modulo(dm);
  EsperaMomento(a.value(0).mid(2).toLongLong());
  for (int i = 0; i < n; ++i) {
    modulo.GravarCartaoFidelidade(nota + i, cartao, valor, 2);
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
  }
  return QString::number(n);
});

}  // namespace

}  // namespace dvtest

// Titles of one note inserted by two workstations at once against one
// limit: each reads the note's titles, waits at the barrier for the other
// and then writes.
#include "base/DmTSI.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Exception.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// InsereTituloNota NUNOTA VALOR LIMITE: a receivable of VALOR for the note,
// its titles held to LIMITE; answers "ok" or "recusado: " and the refusal.
const RegistroCenario insereTituloNota("InsereTituloNota", [](TDmTSI& dm, const QStringList& a) {
  titulos::TPedidoTitulo p;
  p.CodEmp = 1;
  p.NuNota = a.value(0).toLongLong();
  p.CodParc = 5;
  p.RecDesp = 1;
  p.VlrDesdob = num::Decimal::De(a.value(1).toDouble());
  p.DtNeg = QDate(2026, 3, 2);
  p.DtVenc = QDate(2026, 4, 1);
  p.LimiteNota = num::Decimal::De(a.value(2).toDouble());
  p.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    titulos::InsereTitulo(dm, p);
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("recusado: ") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

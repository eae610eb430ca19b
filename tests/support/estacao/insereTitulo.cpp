// Titles of one note inserted by two workstations at once against one
// limit: each reads the note's titles, waits at the barrier for the other
// and then asks finance to insert its title.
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
  p.Outras = {{QStringLiteral("DHMOV"), conv::DataHora(QDateTime(QDate(2026, 3, 2), QTime(0, 0)))}};
  try {
    // What a caller reads before it decides (room for its title), then the
    // other workstation's read, then the write.
    const double lido = dm.dba
                            .SelectValue(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = :N"),
                                         {{QStringLiteral("N"), conv::Int(p.NuNota.value_or(0))}})
                            .toDouble();
    if (lido + a.value(1).toDouble() > a.value(2).toDouble()) return QStringLiteral("sem espaço");
    Barreira::EsperaEstacao();
    titulos::InsereTitulo(dm, p);
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("recusado: ") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

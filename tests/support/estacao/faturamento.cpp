// Orders billed by one workstation, one after the other, each into a note
// of the sales TOP 20 (committed by the billing module).
#include <cstdlib>

#include "base/DmTSI.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FaturaPedidos C|A NUNOTA...: bills each order (C: the note confirmed, A:
// left open) and answers "NEW:NUMNOTA" per order, comma-separated. A
// failure undoes the billing's own transaction (the billing does it) and
// fails the workstation with its message; none is left open.
const RegistroCenario faturaPedidos("FaturaPedidos", [](TDmTSI& dm, const QStringList& a) {
  const bool confirmar = a.value(0) == QLatin1String("C");
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  TdmFaturamento fat(dm);
  fat.Espera = [](int) {};
  QStringList notas;
  for (const QString& n : a.mid(1)) {
    fat.DefineTOPDestino(20);
    const qint64 nova = fat.FaturaPedido(n.toLongLong(), false, false, false, QStringLiteral("V"),
                                         QStringLiteral("P"), false, confirmar, 0);
    notas << QStringLiteral("%1:%2").arg(nova).arg(
        dm.dba
            .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), {nova, db::FieldType::Integer}}})
            .toLongLong());
  }
  return notas.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// FaturaComParada P|G PONTO N NUNOTA...: bills the orders with the notes
// confirmed (P: each order on its own, item by item; G: all of them in one
// run grouped by partner) and ends the process at once, as a crash would,
// the N-th time the billing reaches the step boundary PONTO ("-" never).
// Answers the number of notes made when it runs to the end.
const RegistroCenario faturaComParada("FaturaComParada", [](TDmTSI& dm, const QStringList& a) {
  const bool porPedido = a.value(0) == QLatin1String("P");
  const QString ponto = a.value(1);
  int restam = a.value(2).toInt();
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  TdmFaturamento fat(dm);
  fat.Espera = [](int) {};
  fat.PontoParada = [&](const char* p) {
    if (ponto == QLatin1String(p) && --restam == 0) std::_Exit(9);
  };
  QList<qint64> pedidos;
  for (const QString& n : a.mid(3)) pedidos << n.toLongLong();
  if (pedidos.isEmpty()) return QStringLiteral("0");
  if (porPedido) {
    for (qint64 n : pedidos) {
      fat.DefineTOPDestino(20);
      fat.FaturaPedido(n, false, false, false, QStringLiteral("V"), QStringLiteral("P"), true, true, 0);
    }
  } else {
    fat.DefineTOPDestino(20);
    TSelecaoFaturamento s;
    s.NuNotas = pedidos;
    TOpcoesFatura o;
    o.Confirmar = true;
    o.TipoOrigem = QStringLiteral("P");
    o.TipoDestino = QStringLiteral("V");
    fat.Fatura(s, o);
  }
  return QString::number(fat.NotasGeradas.size());
});

}  // namespace

}  // namespace dvtest

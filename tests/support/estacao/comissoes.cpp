// Commissions of one note computed by two workstations at once: each
// computes the note's commissions, waits at the barrier for the other and
// then writes.
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "services/commissions/comissaoFin.h"
#include "services/commissions/comissoes.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ComissaoNota NUNOTA: the note seller's commissions; answers the totals,
// or "!" and the refusal.
const RegistroCenario comissaoNota("ComissaoNota", [](TDmTSI& dm, const QStringList& a) {
  comissoes::TCalculoComissao calculo(dm);
  calculo.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  comissoes::TPedidoComissao p;
  p.nuNota = a.value(0).toLongLong();
  p.vendedorNota = true;
  p.notas = QStringLiteral("(%1)").arg(p.nuNota);
  try {
    const comissoes::TTotaisComissao t = calculo.CalculaComissaoNota(p);
    return t.vendedores.Texto(2) + QLatin1Char(' ') + t.gerentes.Texto(2);
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

// ComissaoFinNovo NUNOTA TIPO CODPARC VALOR: the note's commission titles
// window adds one title of that kind, partner and value (due on the note's
// date) and saves after the barrier; answers "ok" (a refusal fails with its
// message).
const RegistroCenario comissaoFinNovo("ComissaoFinNovo", [](TDmTSI& dm, const QStringList& a) {
  comissoes::TComissaoFin f(dm);
  f.Abre(a.value(0).toLongLong(), QStringLiteral("N"), true, true, true, QStringLiteral("S"));
  QVariantMap t = f.NovoTitulo();
  t[QStringLiteral("DESDOBDUPL")] = a.value(1);
  t[QStringLiteral("CODPARC")] = a.value(2).toLongLong();
  t[QStringLiteral("VLRDESDOB")] = a.value(3).toDouble();
  t[QStringLiteral("DTVENC")] = f.Cabecalho().value(QStringLiteral("DTNEG"));
  f.Grava(t);
  Barreira::EsperaEstacao();
  f.Confirma();
  return QStringLiteral("ok");
});

// ComissaoFinEdita NUNOTA NUFIN VALOR: the window changes the value of one
// of the note's commission titles and saves after the barrier.
const RegistroCenario comissaoFinEdita("ComissaoFinEdita", [](TDmTSI& dm, const QStringList& a) {
  comissoes::TComissaoFin f(dm);
  f.Abre(a.value(0).toLongLong(), QStringLiteral("N"), true, true, true, QStringLiteral("S"));
  for (int i = 0; i < f.Titulos().size(); ++i) {
    if (f.Titulos().at(i).value(QStringLiteral("NUFIN")).toLongLong() != a.value(1).toLongLong()) continue;
    QVariantMap t = f.Titulos().at(i);
    t[QStringLiteral("VLRDESDOB")] = a.value(2).toDouble();
    f.Grava(t, i);
  }
  Barreira::EsperaEstacao();
  f.Confirma();
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

// Workstations computing a load order's freight: each checks the load
// order without a lock, waits at the barrier for the other and then
// computes.
#include "base/DmTSI.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "platform/Exception.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FreteCarga NUNOTA: the freight of the note's load order by its vehicle
// formula; answers "ok", or "!" and the refusal.
const RegistroCenario freteCarga("FreteCarga", [](TDmTSI& dm, const QStringList& a) {
  TdmOrdemCargaFrete f(dm);
  f.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
  try {
    f.CalculaFrete(a.value(0).toLongLong(), 0, 1);
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

#include "logistics/freight/conhecimentoFrete.h"

namespace dvtest {

namespace {

// ConhecimentoFrete NOTA...: a bill of 10.00 over the notes, apportioned by
// value, as a new title of carrier 21; answers "ok" or "!" and the refusal.
const RegistroCenario conhecimentoFrete("ConhecimentoFrete", [](TDmTSI& dm, const QStringList& a) {
  TConhecimentoFrete cf(dm);
  QList<qint64> notas;
  for (const QString& n : a) notas << n.toLongLong();
  try {
    cf.CarregaNotas(notas);
    cf.Valor = num::Decimal::Inteiro(10);
    cf.RateiaPorValor();
    cf.AntesDeGravar = [] { Barreira::EsperaEstacao(); };
    cf.Confirma({{"CODEMP", 1},
                 {"NUMNOTA", 77},
                 {"CODPARC", 21},
                 {"RECDESP", -1},
                 {"ORIGEM", "E"},
                 {"DTNEG", QDate(2026, 12, 1)},
                 {"DTVENC", QDate(2026, 12, 31)},
                 {"DHMOV", QDateTime(QDate(2026, 12, 1), QTime(8, 0))}});
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
});

}  // namespace

}  // namespace dvtest

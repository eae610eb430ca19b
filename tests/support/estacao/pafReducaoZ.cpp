// Two workstations capturing the same Z reduction of one printer.
#include "base/DmTSI.h"
#include "platform/os/Codec.h"
#include "pos/paf/dmReducaoZ.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// CapturaReducaoZ TYPE60FILE ELECTRONICFILE: captures the day; each
// station waits for the other after the printer's identification record,
// for a short while only: under the printer's lock the second station
// reaches that point only after the first has committed. Answers the
// capture's outcome ("0" captured).
const RegistroCenario capturaReducaoZ("CapturaReducaoZ", [](TDmTSI& dm, const QStringList& a) {
  TdmReducaoZPDV z(dm);
  z.DepoisDoRegistro = [](const QString& r) {
    if (r != QLatin1String("E01")) return;
    try {
      Barreira::EsperaEstacao(1500);
    } catch (const std::exception&) {
    }
  };
  const TResultadoCapturaZ r = z.CapturaReducaoZ(os::ReadTextLines(a.value(0)), a.value(1), false);
  if (!r.Ok()) throw Exception(r.mensagem);
  return QString::number(r.situacao);
});

// IndiceTributacao RATE: registers the printer's ICMS index of the rate;
// both stations wait for each other after finding the highest index and
// before appending theirs, so that both try the same index. Answers the
// index taken.
const RegistroCenario indiceTributacao("IndiceTributacao", [](TDmTSI& dm, const QStringList& a) {
  TdmReducaoZPDV z(dm);
  bool esperou = false;
  z.AntesDeIncluirIndice = [&esperou] {
    if (esperou) return;
    esperou = true;
    Barreira::EsperaEstacao();
  };
  const num::Decimal taxa = *num::Decimal::DeTexto(a.value(0));
  return QString::number(z.achaTributacao(1, QStringLiteral("T"), taxa, taxa, true));
});

}  // namespace

}  // namespace dvtest

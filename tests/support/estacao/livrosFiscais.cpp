// Two workstations regenerating the fiscal books of company 1 from its
// notes of December 2026 while a note leaves the month between their reads.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/os/DateTime.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/LivrosDezembro.h"

namespace dvtest {

namespace {

// GeraLivrosNotas "primeira" "T=<msecs>": generates the books; once it has
// read the month's notes (at its first note) it arrives at the barrier, then
// waits for the other at the moment before writing.
// GeraLivrosNotas "segunda" "T=<msecs>": waits at the barrier until the
// first has read, moves note 21 into January (the clerk corrects its date),
// generates the books and meets the first at the moment before writing.
// Both answer the generation's result line. With the company's lock the
// second stays at the lock until the first commits, and the first waits for
// the moment alone.
const RegistroCenario geraLivrosNotas("GeraLivrosNotas", [](TDmTSI& dm, const QStringList& a) {
  const bool primeira = a.value(0) == QLatin1String("primeira");
  const qint64 momento = a.value(1).mid(2).toLongLong();
  if (!primeira) {
    Barreira::EsperaEstacao();
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 21"),
                   {{QStringLiteral("D"), conv::Dia(os::EncodeDate(2027, 1, 4))}});
  }
  bool leu = false;
  return GeraLivrosDezembro(dm, [&](int) {
    if (leu) return;
    leu = true;
    if (primeira) Barreira::EsperaEstacao();
    EsperaMomento(momento);
  });
});

}  // namespace

}  // namespace dvtest

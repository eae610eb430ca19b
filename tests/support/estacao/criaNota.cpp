// A note made from one source by two workstations at once: each reads the
// source's lines, waits at the barrier for the other and then asks the note
// engine for a copy of the source with its lines and origin links.
#include "base/DmTSI.h"
#include "commercial/notes/criaNota.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// CriaNotaDaOrigem NUNOTA: answers the new note's NUNOTA.
const RegistroCenario criaNotaDaOrigem("CriaNotaDaOrigem", [](TDmTSI& dm, const QStringList& a) {
  const qint64 origem = a.value(0).toLongLong();
  // What a generating module reads of the source before it builds the
  // request, then the other workstation's read, then the write.
  dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :N"), {{QStringLiteral("N"), conv::Int(origem)}});
  Barreira::EsperaEstacao();
  criaNota::TPedidoNota p;
  p.Modelo = origem;
  p.ItensCopiados = {{origem, {}, {}, {}}};
  p.OrigensCopiadas = {{origem, {}, {}, {}}};
  return QString::number(criaNota::CriaNota(dm, p));
});

}  // namespace

}  // namespace dvtest

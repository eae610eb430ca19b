// Follow-up entries added to one note by a workstation through the note
// follow-up dialog.
#include <QPlainTextEdit>

#include "base/DmTSI.h"
#include "commercial/partners/frmFCAcompNF.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// IncluiAcompanhamento NUNOTA VEZES: VEZES entries on the note itself, one
// post each; answers "ok".
const RegistroCenario incluiAcompanhamento("IncluiAcompanhamento", [](TDmTSI&, const QStringList& a) {
  TfrmFCAcompNFJanela f;
  f.AbrirAcompanhamento(a.value(0).toLongLong(), 0);
  for (int i = 0; i < a.value(1).toInt(); ++i) {
    f.Incluir();
    f.memOcorrencias->setPlainText(QStringLiteral("Entrada %1").arg(i));
    f.Gravar();
  }
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

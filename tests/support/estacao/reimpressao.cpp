// A reprint's renumbering on one workstation: the user agrees to give up the
// note's number and tells why, as "Reimprimir Nota..." asks.
#include "base/DmTSI.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/central/filCancelamento.h"
#include <QLineEdit>
#include "commercial/notes/dmNumeracao.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// RenumeraNota NUNOTA: answers the note's new number. A refusal fails the
// workstation with its message.
const RegistroCenario renumeraNota("RenumeraNota", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  script.script.Push(ui::mrYes);
  TfilCancelamento::ExecutaModal = [](TfilCancelamento& d) {
    d.strMot->setText(QStringLiteral("reimpressão"));
    d.btnOKClick();
    return d.result();
  };
  RegistraDmNumeracaoMotor(dm);
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  const qint64 nuNota = a.value(0).toLongLong();
  TdmCancelNotaCentral m(dm);
  m.CancelaNumeroAnterior(nuNota);
  return dm.dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :N"),
                            {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}})
      .toString();
});

}  // namespace

}  // namespace dvtest

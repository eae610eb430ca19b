// One workstation numbering an NF-e note: the note is read under its lock,
// the workstation waits at the barrier for the other, then asks the
// counter for its number and keys the note, in a transaction it commits.
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// NumeraNFe NUNOTA: answers "NUMNOTA:CHAVENFE" of the note.
const RegistroCenario numeraNFe("NumeraNFe", [](TDmTSI& dm, const QStringList& a) {
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  TdmNFEFiscal nfe(nullptr);
  nfe.AntesDeNumerar = [] { Barreira::EsperaEstacao(); };
  const qint64 nuNota = a.value(0).toLongLong();
  const db::TransactionTicket t = dm.dba.StartTransaction();
  nfe.NumeraNotaNFe(nuNota, 1);
  dm.Commit(t);
  const QVariantMap r = [&] {
    QVariantMap m;
    m.insert(QStringLiteral("N"), dm.dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                                     {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}}));
    m.insert(QStringLiteral("C"), dm.dba.SelectValue(QStringLiteral("SELECT CHAVENFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                                     {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}}));
    return m;
  }();
  return r.value(QStringLiteral("N")).toString() + QLatin1Char(':') + r.value(QStringLiteral("C")).toString();
});

}  // namespace

}  // namespace dvtest

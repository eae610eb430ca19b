// Components added to a kit item of a note, as one workstation does it: one
// inclusion (its own transaction) per component.
#include "base/DmTSI.h"
#include "pricing/dmKit.h"
#include "pricing/paramComerciais.h"
#include "platform/db/MemoryTable.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// KitComponentes NUNOTA KITSEQ COUNT [CODPROD]: includes COUNT components of
// product CODPROD (1 by default) of one unit each under the kit item and
// answers their sequences, comma-separated.
const RegistroCenario kitComponentes("KitComponentes", [](TDmTSI& dm, const QStringList& a) {
  const qint64 nuNota = a.value(0).toLongLong();
  const int seqKit = a.value(1).toInt();
  const int vezes = a.value(2).toInt();
  const int codProd = a.size() > 3 ? a.value(3).toInt() : 1;
  CarregarParamComerciais(true);
  TdmKit kit(dm);
  db::MemoryTable lista;
  lista.AddField(QStringLiteral("CODPROD"), db::FieldType::Integer);
  lista.AddField(QStringLiteral("CODLOCALORIG"), db::FieldType::Integer);
  lista.AddField(QStringLiteral("CONTROLE"), db::FieldType::String, 20);
  lista.AddField(QStringLiteral("CODVOL"), db::FieldType::String, 2);
  lista.AddField(QStringLiteral("QTDNEG"), db::FieldType::Float);
  lista.Open();
  lista.Append();
  lista.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  lista.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(0);
  lista.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
  lista.FieldByName(QStringLiteral("CODVOL")).SetAsString(QStringLiteral("UN"));
  lista.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(1);
  lista.Post();
  QStringList sequencias;
  for (int i = 0; i < vezes; ++i) {
    kit.IncluirItensLista(lista, nuNota, seqKit, -1, QStringLiteral("N"), QStringLiteral("N"));
    sequencias << QString::number(kit.ProximaSequencia - 1);
  }
  return sequencias.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest

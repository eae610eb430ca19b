/*
 * Looks up a lot's manufacturing date in its stock row, answering 0 when there is no data module
 * to query.
 */
#include "base/servicos/IDmTransfEtapa.h"

#include "base/DmTSI.h"

TDateTime TdmTransfEtapa::DataFabricacaoLote(int codProd, int codEmp, const QString& controle, int codLocal) {
  if (!DmTSIExiste()) return 0;
  // An empty lot is bound as a single space, so it selects rows whose CONTROLE is blank.
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT DTFABRICACAO FROM TGFEST WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
                     " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND CODPARC = 0"),
      {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
       {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
       {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
       {QStringLiteral("CONTROLE"), {controle.isEmpty() ? QStringLiteral(" ") : controle, db::FieldType::String}}});
  if (!v.isValid() || v.isNull()) return 0;
  // The column may arrive as QDate or another type, which is read through toDateTime.
  return v.typeId() == QMetaType::QDate ? os::FromQDate(v.toDate()) : os::FromQDateTime(v.toDateTime());
}

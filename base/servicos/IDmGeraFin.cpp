/*
 * Counts the note's TGFFIN rows with one bound query; a note without titles gives 0.
 */
#include "base/servicos/IDmGeraFin.h"

#include "base/DmTSI.h"

int TDMGeraFin::QuantidadeTitulos(qint64 nuNota) {
  return DmTSI()
      .dba
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toInt();
}

#pragma once
// The prescriptions written for a note, as "NUART/SEQART/PRIMEIRO" per item
// in item order.
#include <QStringList>

#include "base/DmTSI.h"

namespace receita {

inline QString ReceitasDaNota(TDmTSI& dm, qint64 nuNota) {
  QStringList r;
  for (const QVariant& v : dm.dba.SelectColumn(
           QStringLiteral("SELECT CAST(NUART AS VARCHAR(10)) || '/' || CAST(SEQART AS VARCHAR(10)) || '/' || PRIMEIRO "
                          "FROM TGAARTS WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA"),
           {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}}))
    r << v.toString();
  return r.join(QLatin1Char(' '));
}

}  // namespace receita

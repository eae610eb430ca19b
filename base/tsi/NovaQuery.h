#pragma once
// A query owned by the data module, on its connection, under the name the
// module's parts look it up by.
#include <QString>
#include <QStringList>

#include "base/DmTSI.h"
#include "platform/db/Query.h"

namespace tsi {

inline db::Query* NovaQueryDoModulo(TDmTSI& dm, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

}  // namespace tsi

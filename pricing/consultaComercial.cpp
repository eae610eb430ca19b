/*
 * Creates a query on the central module's main connection, naming it and setting its SQL.
 */
#include "pricing/consultaComercial.h"

#include "base/DmTSI.h"
#include "platform/db/Query.h"

db::Query* NovaConsultaComercial(QObject* dono, TDmTSI& dm, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

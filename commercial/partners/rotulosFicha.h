#pragma once
// The read-only lists of the partner card's sheets: every column read-only
// and the captions of the named columns.
#include <QList>
#include <QPair>
#include <QString>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace rotulosFicha {

inline void RotulosSomenteLeitura(db::DataSet& ds, const QList<QPair<const char*, const char*>>& rotulos) {
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
  for (const auto& r : rotulos)
    if (db::Field* f = ds.FindField(QLatin1String(r.first))) f->DisplayLabel = QString::fromUtf8(r.second);
}

}  // namespace rotulosFicha

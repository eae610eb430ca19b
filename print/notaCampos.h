#pragma once
// Readers of one column of the current row of a dataset for the note
// fillers: a closed or empty dataset, or a missing column, reads as 0 or an
// empty text.
#include <QString>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

inline const db::Field* NotaCampo(db::DataSet* ds, const char* campo) {
  if (!ds || !ds->Active() || ds->IsEmpty()) return nullptr;
  return ds->FindField(QLatin1String(campo));
}
inline double NotaCampoNumero(db::DataSet* ds, const char* campo) {
  const db::Field* f = NotaCampo(ds, campo);
  return f ? f->AsFloat() : 0.0;
}
inline qint64 NotaCampoInteiro(db::DataSet* ds, const char* campo) {
  const db::Field* f = NotaCampo(ds, campo);
  return f ? f->AsInteger() : 0;
}
inline QString NotaCampoTexto(db::DataSet* ds, const char* campo) {
  const db::Field* f = NotaCampo(ds, campo);
  return f ? f->AsString() : QString();
}

#pragma once
// Writes the program decides into fields the user may not type in: the
// field's read-only flag is lifted for the write and comes back on every
// path.
#include <QVariant>

#include "platform/db/Field.h"

template <class Escrita>
void EscreveForcado(db::Field* f, Escrita escreve) {
  if (!f) return;
  const bool somenteLeitura = f->ReadOnly;
  f->ReadOnly = false;
  try {
    escreve(*f);
  } catch (...) {
    f->ReadOnly = somenteLeitura;
    throw;
  }
  f->ReadOnly = somenteLeitura;
}

inline void AtribuiForcado(db::Field& f, const QVariant& v) {
  EscreveForcado(&f, [&v](db::Field& c) { c.SetValue(v); });
}

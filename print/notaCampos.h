#pragma once
// Readers of one column of the current row of a dataset for the note
// fillers: a closed or empty dataset, or a missing column, reads as 0 or an
// empty text.
#include <QDate>
#include <QString>

#include "platform/os/DateTime.h"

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
inline QDate NotaCampoData(db::DataSet* ds, const char* campo) {
  const db::Field* f = NotaCampo(ds, campo);
  return f && !f->IsNull() ? os::ToQDate(f->AsDateTime()) : QDate();
}

// Fixed-width texts of the finance documents: left-aligned cut at the
// width, right-aligned keeping the text's end, and the two-digit suffix of
// numbered variables ("01" .. "99").
inline QString DocumentoEsquerda(const QString& texto, int largura) {
  return texto.left(largura).leftJustified(largura, QLatin1Char(' '));
}
inline QString DocumentoDireita(const QString& texto, int largura) {
  return texto.right(largura).rightJustified(largura, QLatin1Char(' '));
}
inline QString DocumentoIndice(int indice) { return QStringLiteral("%1").arg(indice, 2, 10, QLatin1Char('0')); }

#pragma once
// Small helpers of the tax module's SQL: every value is bound.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace impostos_sql {

using TParams = QList<QPair<QString, db::BoundValue>>;

inline db::BoundValue Int(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
inline db::BoundValue Flt(double v) { return {QVariant(v), db::FieldType::Float}; }
inline db::BoundValue Txt(const QString& v) { return {QVariant(v), db::FieldType::String}; }
// A day, for DATE columns; a moment, for TIMESTAMP columns.
inline db::BoundValue DiaSql(TDateTime v) { return {QVariant(os::ToQDate(v)), db::FieldType::Date}; }
inline db::BoundValue Momento(TDateTime v) { return {QVariant(os::ToQDateTime(v)), db::FieldType::DateTime}; }

// Opens the query on the text with the values bound by name.
inline void Abre(db::Query& q, const QString& sql, const TParams& p) {
  q.Close();
  q.SQL = QStringList{sql};
  for (const auto& par : p) {
    db::Param& x = q.ParamByName(par.first);
    x.SetValue(par.second.value);
    x.DataType = par.second.type;
  }
  q.Open();
}

// A text column trimmed (empty for null).
inline QString Texto(const db::Query& q, const char* campo) {
  return q.FieldByName(QString::fromLatin1(campo)).AsString().trimmed();
}

}  // namespace impostos_sql

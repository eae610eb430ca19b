#pragma once
// Helpers shared by the sources of the budget module (not for other units).
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace metas {

using Parametros = QList<QPair<QString, db::BoundValue>>;
inline db::BoundValue Int(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
inline db::BoundValue Flt(double v) { return {v, db::FieldType::Float}; }
inline db::BoundValue Txt(const QString& v) { return {v, db::FieldType::String}; }
inline db::BoundValue DataHora(TDateTime v) { return {os::ToQDateTime(v), db::FieldType::DateTime}; }
inline db::BoundValue Dia(TDateTime v) { return {os::ToQDate(v), db::FieldType::Date}; }

// An open query over the text; parameters the text does not name are left
// out.
std::unique_ptr<db::Query> Abre(db::Connection& c, const QStringList& sql, const Parametros& p = {});
// Binds the parameters the query's text names.
void Liga(db::Query& q, const Parametros& p);
// Runs f in a transaction of its own, committed at its end and rolled back
// when f throws; inside a transaction the caller holds, under a savepoint
// that undoes only f's writes.
void EmTransacao(db::Connection& c, const std::function<void()>& f);

}  // namespace metas

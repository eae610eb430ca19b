#pragma once
// Rows of a bound query as column name (upper case) -> value, for the note
// engine's source files.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/db/Connection.h"

class TDmTSI;
namespace db {
class DataSet;
class Field;
class Query;
}

using TBindsMotor = QList<QPair<QString, db::BoundValue>>;

// Bound values from plain ones: texts as texts, the rest as integers.
TBindsMotor BindsMotor(const QList<QPair<QString, QVariant>>& valores);
// Every row of the query, in order.
QList<QVariantMap> LinhasConsulta(TDmTSI& dm, const QString& sql, const TBindsMotor& binds);
// The first row of the query; an empty map when there is none.
QVariantMap LinhaConsulta(TDmTSI& dm, const QString& sql, const TBindsMotor& binds);
// Opens the query with the given parameter values (texts as texts, the rest
// as integers) unless it is open with them already, in which case it goes
// back to its first row; true when it has a row.
bool ReabreSeMudou(db::Query& q, QVariantList& ultimos, const QList<QPair<QString, QVariant>>& valores);
// Writes a column of the dataset with its change and text handlers
// detached, so that screen rules do not react to the engine's own write;
// they are put back afterwards, also on failure.
void GravaSemEventos(db::DataSet& ds, const char* campo, const std::function<void(db::Field&)>& grava);

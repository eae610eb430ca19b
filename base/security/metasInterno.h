#pragma once
// Helpers shared by the sources of the budget module (not for other units).
#include <QStringList>
#include <functional>
#include <memory>

#include "base/conversoes.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace metas {

// The bound values of base/conversoes.h.
using Parametros = conv::Binds;
using conv::DataHora;
using conv::Dia;
using conv::Int;
using conv::Num;
using conv::Txt;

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

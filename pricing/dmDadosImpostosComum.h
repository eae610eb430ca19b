#pragma once
// Helpers shared by the two halves of the tax-detail module.
#include <QList>
#include <QPair>
#include <QString>
#include <initializer_list>
#include <utility>

#include "base/DmTSI.h"
#include "platform/db/Connection.h"

namespace dadosimpostos {

using ParamsSQL = QList<QPair<QString, db::BoundValue>>;

// Bound integer parameters.
ParamsSQL Inteiros(std::initializer_list<std::pair<const char*, qint64>> valores);

}  // namespace dadosimpostos

#pragma once
// The queries of the commercial modules: named (the name is their object
// name, as tests and screens find them), owned by their module, on the main
// connection of the central data module.
#include <QStringList>

class QObject;
class TDmTSI;
namespace db {
class Query;
}

db::Query* NovaConsultaComercial(QObject* dono, TDmTSI& dm, const char* nome, const QStringList& sql);

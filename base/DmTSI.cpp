#include "base/DmTSI.h"

#include "platform/db/Aliases.h"
#include "platform/Exception.h"
#include "schema/Schema.h"

namespace {
TDmTSI* g_instance = nullptr;
}

TDmTSI& DmTSI() {
  if (!g_instance) throw Exception(QStringLiteral("Módulo de dados central não criado."));
  return *g_instance;
}
bool DmTSIExiste() { return g_instance != nullptr; }

TDmTSI::TDmTSI(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DmTSI"));
  g_instance = this;
  db::Connection::SetDefault(&dba);
  DmTSICreate();
}

TDmTSI::~TDmTSI() {
  if (db::Connection::Default() == &dba) db::Connection::SetDefault(nullptr);
  if (g_instance == this) g_instance = nullptr;
}

void TDmTSI::DmTSICreate() {
  // The connection stays closed until the login picks an alias.
  dba.Close();
  CodUsuLogado = 0;
  ListaAcessos.clear();
}

void TDmTSI::ConectaAlias(const QString& alias) {
  dba.Open(db::AliasParams(alias));
  schema::UpdateDataModel(dba);
}

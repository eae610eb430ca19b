#pragma once
// A central data module connected to a fresh database (both engines).
#include "base/DmTSI.h"
#include "base/janelasDmTSI.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDb.h"

class DmTSITest : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    dm = std::make_unique<TDmTSI>();
    RegistraJanelasDmTSI(*dm);
    dm->Conecta(fresh_->Params());
  }
  void TearDown() override {
    dm.reset();
    DbTest::TearDown();
    os::ResetRegional();  // the module sets its own date-text names
  }
  // A second module's worth of connection to the same database.
  std::unique_ptr<db::Connection> Outra() { return fresh_->SecondConnection(); }
  // A dataset of the module (or of one of its services) by its name.
  db::Query& Q(const char* nome) {
    auto* q = dm->findChild<db::Query*>(QLatin1String(nome));
    if (!q) throw Exception(QStringLiteral("Conjunto de dados %1 não existe.").arg(QLatin1String(nome)));
    return *q;
  }
  std::unique_ptr<TDmTSI> dm;
  ui::ScopedScript script;
};

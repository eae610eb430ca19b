#pragma once
// The early-settlement groups (TGFABF) and the settlement-link columns of
// TGFFRE as the write-off's own schema files make them, created when the
// database has them not yet.
#include "platform/db/Connection.h"

namespace acertoFixture {

inline void CriaTabelasAcerto(db::Connection& c) {
  try {
    c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFABF"));
  } catch (const std::exception&) {
    c.ExecSQL(QStringLiteral("CREATE TABLE TGFABF (NUANTECIPA INTEGER NOT NULL, NUFIN INTEGER NOT NULL,"
                             " VLRTAXA FLOAT DEFAULT 0, PRIMARY KEY (NUANTECIPA, NUFIN))"));
  }
  try {
    c.SelectValue(QStringLiteral("SELECT COUNT(NUFINORIG) FROM TGFFRE"));
  } catch (const std::exception&) {
    for (const char* sql : {"ALTER TABLE TGFFRE ADD COLUMN CODUSU INTEGER", "ALTER TABLE TGFFRE ADD COLUMN DHALTER TIMESTAMP",
                            "ALTER TABLE TGFFRE ADD COLUMN NUFINORIG INTEGER", "ALTER TABLE TGFFRE ADD COLUMN SEQUENCIA INTEGER"})
      c.ExecSQL(QString::fromLatin1(sql));
    if (c.GetEngine() == db::Engine::PostgreSQL) {
      c.ExecSQL(QStringLiteral("CREATE SEQUENCE TGFFRE_NUFRE"));
      c.ExecSQL(QStringLiteral("ALTER TABLE TGFFRE ALTER COLUMN NUFRE SET DEFAULT NEXTVAL('tgffre_nufre')"));
    }
  }
}

}  // namespace acertoFixture

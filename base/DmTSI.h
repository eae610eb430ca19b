#pragma once
// The central data module: created first, reachable from everywhere through
// DmTSI(), owner of the database connection every dataset uses.
#include <QObject>
#include <QStringList>

#include "platform/db/Connection.h"

class TDmTSI : public QObject {
  Q_OBJECT
 public:
  explicit TDmTSI(QObject* parent = nullptr);
  ~TDmTSI() override;

  // The connection of the whole program, database name "DBNNorux"; the login
  // connects it under the chosen alias.
  db::Connection dba{QStringLiteral("DBNNorux")};

  int CodUsuLogado = 0;  // 0 before login: the all-rights system user
  QString NomeUsuLogado;
  QStringList ListaAcessos;

  // Connects dba under an alias and brings its data model up to date.
  void ConectaAlias(const QString& alias);

 private:
  void DmTSICreate();
};

// The one instance (created by the program's entry or a test).
TDmTSI& DmTSI();
bool DmTSIExiste();

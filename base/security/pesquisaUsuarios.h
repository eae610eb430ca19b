#pragma once
// The user picker of the copy dialogs: a TPesqDuplo over TSIUSU (code and
// name, the name as wide as the database's NOMEUSU).
#include <QString>

class QObject;
class QWidget;
class TPesqDuplo;
namespace db {
class Query;
}

// Creates the list query (named "queUsuarios", owned by `dono`, rows in code
// order, `condicao` a fixed WHERE text of the caller or empty) and the picker
// "PesUSU" on `pai`. The query is returned unopened in `usuarios`.
TPesqDuplo* CriaPesquisaUsuarios(QWidget* pai, QObject* dono, db::Query*& usuarios,
                                 const QString& condicao = QString());

#pragma once
// "Preferências para Crédito a Compensar": the nature, centre of result,
// operation type and project the logged user's credit titles of an
// overpaid write-off take (his "FINPCC" form settings). Each code is typed
// or searched and shown with its name; OK refuses a code that is not in its
// list (the operation type must be a financial one) and saves the four.
#include "base/TovOkCan.h"

class TPesqDuplo;
class TListasPesquisa;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmPrefCredito : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrefCredito(QWidget* parent = nullptr);

  db::MemoryTable* memPref = nullptr;  // one row: CODNAT, CODCENCUS, CODTIPOPER, CODPROJ
  TPesqDuplo *pesNatureza = nullptr, *pesCentro = nullptr, *pesTOP = nullptr, *pesProjeto = nullptr;
  TListasPesquisa* Listas = nullptr;
  db::Query* quelTOP = nullptr;  // the financial operation types, latest version

  // Reads the user's settings into the row.
  void Carrega();
  void btnOKClick();
};

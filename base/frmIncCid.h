#pragma once
// "Inclusão de Cidades": registers a city typed in a city combo that is not
// in the list. The inclusion call fills the name and the state letters and
// shows the dialog modally; OK answers the code of the city of that name and
// state (the lowest existing one, or a new row appended through the city
// dataset of the address service, which numbers and commits it); Cancel
// answers 0. Names are compared and stored without surrounding blanks.
#include "base/TovOkCan.h"

class QComboBox;
class QLineEdit;
namespace db {
class Query;
}

class TfrmIncCid : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmIncCid(QWidget* parent = nullptr);

  // The inclusion call: the city code chosen, 0 when cancelled.
  static int IncluiCidade(const QString& nome, const QString& uf, QWidget* parent = nullptr);

  void Preenche(const QString& nome, const QString& uf);
  // A state typed that is not in the list shows "Escolha um estado Válido !"
  // and is refused (false).
  bool looUFNotInList();
  // Raises "Estado não existe no BD." when the state is not in the database.
  void btnOKClick();

  QLineEdit* ediCidade = nullptr;  // upper case, 20 characters
  QComboBox* looUF = nullptr;      // the states: UF "Sigla", LOONOME "Estado"
  db::Query* quelTSIUfs = nullptr;  // the state list
  db::Query* queTSICID = nullptr;   // the lowest code of a name in a state
  int CodCid = 0;                   // the answer after OK
};

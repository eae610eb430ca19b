#pragma once
// "Inclusão de Cidades": registers a city typed in a city combo that is not
// in the list. The inclusion call fills the name and the state letters and
// shows the dialog modally; OK answers the code of the city of that name and
// state (the lowest existing one, or a new row appended through
// the city dataset of the address service, which numbers and commits it);
// Cancel answers 0.
#include "base/TovOkCan.h"

class QComboBox;
class QLineEdit;

class TfrmIncCid : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmIncCid(QWidget* parent = nullptr);

  // The inclusion call: the city code chosen, 0 when cancelled.
  static int IncluiCidade(const QString& nome, const QString& uf, QWidget* parent = nullptr);

  void Preenche(const QString& nome, const QString& uf);
  void btnOKClick();

  QLineEdit* ediNomeCid = nullptr;
  QComboBox* cbxUF = nullptr;  // state letters of TSIUFS
  int CodCid = 0;              // the answer after OK
};

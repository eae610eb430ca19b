#pragma once
// "Caixas Vinculadas ao Item": the produced boxes picked for an order item
// (TGFICX), read-only, with their count and total weight.
#include <functional>

#include "base/TovOkCan.h"

class QLineEdit;
class QTableView;
class TDmTSI;
namespace db {
class Query;
}

class TfrmCxVinculada : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCxVinculada(TDmTSI& dm, QWidget* parent = nullptr);

  db::Query* queCxVinculada = nullptr;
  db::Query* quePesoTotal = nullptr;
  QTableView* gridCxVinculada = nullptr;
  QLineEdit* edtCaixas = nullptr;
  QLineEdit* edtPesoTot = nullptr;

  // Reads the boxes of the item and their totals; true when it has any.
  bool PopulaGrid(qint64 nuNota, qint64 sequencia);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmCxVinculada&)> ExecutaModal;
};

#pragma once
// "Títulos do parceiro(s)": a read-only list of titles another window has
// already selected and opened. The dataset stays the caller's: the dialog
// never opens, closes, changes or frees it.
#include <functional>

#include "base/TovOkCan.h"

class TTovGrade;
namespace db {
class DataSet;
}

class TfrmTitDistParc : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmTitDistParc(QWidget* parent = nullptr);
  TTovGrade* griTitulos = nullptr;
  // Shows the caller's dataset (closed or empty: an empty grid).
  void AtribuiDataSet(db::DataSet* dataSet);
  static std::function<int(TfrmTitDistParc&)> ExecutaModal;
};

void RegistraTitDistParc();

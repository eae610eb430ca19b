#pragma once
// "Preço Suvinil": the price of a tinted paint by formula. The clerk picks
// the formula code (the paint's batch) and sees the price of every packaging
// of the product (its own unit and its active alternative units) for that
// formula. "Sai&r" hands nothing over; "&Incluir" (or a double-click on a
// price) closes with Cancel, which the caller reads as "include".
#include "base/TovOkCan.h"

class QComboBox;
class TTovGrade;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmSuvinilPreco : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSuvinilPreco(QWidget* parent = nullptr);
  db::Query* queControle = nullptr;
  db::Query* queTGFVOL = nullptr;
  QComboBox* looControle = nullptr;
  TTovGrade* griPreco = nullptr;

  // Opens the formulas of the product and shows the dialog modally; the
  // modal result (Cancel when "&Incluir" ended it).
  int Exibir(int codProd);
  // Lists the formulas (what Exibir does before showing).
  void Prepara(int codProd);
  QString FormulaEscolhida() const;
  QString EmbalagemEscolhida() const;

  void looControleDropDown();
  void looControleCloseUp();
  void griPrecoDblClick();
  void queTGFVOLCalcFields(db::DataSet& ds);

 private:
  int codProd_ = 0;
};

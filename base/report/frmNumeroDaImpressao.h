#pragma once
// Confirms (or changes) the print number of a report that saves its pages.
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QSpinBox;
namespace db {
class Connection;
class Query;
}  // namespace db

class TfrmNumeroDaImpressao : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmNumeroDaImpressao(db::Connection& conexao, QWidget* parent = nullptr);
  ~TfrmNumeroDaImpressao() override;
  // The number must be above 0 and not used yet; a valid one closes with OK.
  void btnOKClick();
  // Claims the number for this print; false when another print holds it
  // (refused as a number in use). Unset: no claim.
  std::function<bool(int)> ReservaNumero;

  QLabel* lblNuImp = nullptr;
  QSpinBox* spiNuImp = nullptr;
  db::Query* queTGFCTP = nullptr;
};

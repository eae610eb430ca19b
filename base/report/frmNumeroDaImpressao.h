#pragma once
// Confirms (or changes) the print number of a report that saves its pages.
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

  QLabel* lblNuImp = nullptr;
  QSpinBox* spiNuImp = nullptr;
  db::Query* queTGFCTP = nullptr;
};

#pragma once
// "Transferência de Cheques": the moves of one title's cheque between bank
// accounts (TGFTRC), newest first, read-only.
#include <functional>

#include "base/TovOkCan.h"

class TTovGrade;
namespace db {
class Query;
}

class TfilTransfCheques : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilTransfCheques(QWidget* parent = nullptr);
  db::Query* queTGFTRC = nullptr;
  TTovGrade* griTRC = nullptr;
  // Opens the moves of the title and shows the dialog modally.
  Q_INVOKABLE void ExibeTransferencias(qint64 nuFin);
  static std::function<int(TfilTransfCheques&)> ExecutaModal;
};

void RegistraTransfCheques();

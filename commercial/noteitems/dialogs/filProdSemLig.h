#pragma once
// "Produtos/Serviços sem ligação": the items of a note with the quantity
// tied to origin orders (links to other notes) and the quantity that is
// not, so that the user finds the items not (or not fully) served from an
// order and moves the item grid to one of them.
#include <functional>

#include "base/TovOkCan.h"

class TDmTSI;
class TTovGrade;
namespace db {
class Query;
}

class TfilProdSemLig : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilProdSemLig(TDmTSI& dm, QWidget* parent = nullptr);

  db::Query* queSemLig = nullptr;
  TTovGrade* griSemLig = nullptr;

  // The chosen item's SEQUENCIA, or 0 when the dialog was cancelled.
  qint64 Executa(qint64 nuNota);

  static std::function<int(TfilProdSemLig&)> ExecutaModal;

 private:
  TDmTSI& dm_;
};

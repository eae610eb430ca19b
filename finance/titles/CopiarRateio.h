#pragma once
// Copies a title's financial apportionment (TGFRAT rows of origin "F") to
// another title and marks that one apportioned. A window keeps one copier
// for its lifetime; its statements are made on the first copy and belong to
// the owner given then. Nothing is committed here: the caller's transaction
// decides.
#include <QtGlobal>

class QObject;
namespace db {
class Query;
}

class TCopiarRateio {
 public:
  void Copia(qint64 nuFinOrigem, qint64 nuFinDestino, QObject* dono);

 private:
  bool preparado_ = false;
  db::Query* queRateio_ = nullptr;
  db::Query* insRateio_ = nullptr;
  db::Query* updRateado_ = nullptr;
};

#pragma once
// The number of volumes of a note, counted in the way the parameter
// SOMAQTDVOL (general row, read once at construction) chooses; items of
// product use "D" and "S" and the whole-note row (SEQUENCIA 0) never count:
//   0 (and any other value): the sum of the items' quantities;
//   1: per item, its quantity in whole units of the product's unit (an item
//      in another unit converted through its TGFVOA row), rounded up;
//   2: per product group and packing quantity (TGFPRO.QTDEMB), the group's
//      quantity in whole packings, rounded up;
//   3: the same per product;
//   4: the sum of the volumes (QTDVOL) of the notes the note's items come
//      from (TGFVAR).
#include "platform/db/Query.h"

class TQtdVol : public db::Query {
 public:
  explicit TQtdVol(QObject* dono = nullptr, db::Connection* conexao = nullptr);

  int Modo() const { return modo_; }
  // The number of volumes of the note, rounded to 2 decimals.
  double Soma(qint64 nuNota);

  // The alternative-unit lookup of mode 1, made on first need with the same
  // owner.
  db::Query* queTGFVOA = nullptr;

 private:
  double ContaPorItem();
  double ContaPorEmbalagem();
  int modo_ = 0;
};

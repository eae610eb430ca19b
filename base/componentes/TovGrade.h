#pragma once
// The data grid of the library: a table view over a dataset's grid model.
// Over a TTovQuery it shows the columns in the query's field order and with
// the fields' display widths, and a column the user moves or resizes
// changes the query's order or the field's width, so that the query can
// remember them.
#include <QPointer>
#include <QTableView>

#include "platform/db/DataSet.h"

namespace db {
class GridModel;
}
class TTovQuery;

class TTovGrade : public QTableView {
  Q_OBJECT
 public:
  explicit TTovGrade(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const { return dataSet_; }
  db::GridModel* Modelo() const { return modelo_; }
  // The field of a column (model order).
  db::Field* CampoDaColuna(int coluna) const;
  // The field of the current cell.
  db::Field* CampoAtual() const;

  // Pixels of a width in characters, and back.
  int PixelsDe(int caracteres) const;
  int CaracteresDe(int pixels) const;

  // Follows the query's order and widths.
  void AplicaLayout();

 private:
  void SecaoMovida();
  void SecaoRedimensionada(int secao, int tamanho);
  void LinhaAtual();
  QPointer<db::DataSet> dataSet_;
  db::GridModel* modelo_ = nullptr;
  QList<QMetaObject::Connection> conexoes_;
  bool aplicando_ = false;
};

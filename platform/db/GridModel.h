#pragma once
// Presents a dataset to a grid. Reading shows each field's display text;
// editing a cell moves the dataset to that row, puts it in edit mode and sets
// the field's text, so the dataset's own rules run; the row is posted when
// the grid leaves it (submit) or when the dataset moves on. A secret field
// shows "*****" when it has a value and is not edited in the grid.
#include <QAbstractTableModel>
#include <QPointer>

#include "platform/db/DataSet.h"

namespace db {

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(DataSet* dataset, QObject* parent = nullptr);
  Field* FieldAt(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool submit() override;
  void revert() override;

  // Colour of a cell, asked for every cell drawn (the forms paint read-only
  // cells and key rows in their own colours).
  std::function<QVariant(const Field& field, int row, int role)> CellStyle;

  // The order of the columns by field name (a form's stored layout): the
  // named visible fields first, in that order, then the others by index.
  void SetColumnOrder(const QStringList& names);

 private:
  void Rebuild();
  QPointer<DataSet> ds_;
  std::vector<int> columns_;  // visible field indexes
  QStringList order_;
};

}  // namespace db

#include "platform/db/GridModel.h"
#include "platform/db/TitulosColunas.h"

#include <algorithm>

#include "platform/Erros.h"

namespace db {

GridModel::GridModel(DataSet* dataset, QObject* parent) : QAbstractTableModel(parent), ds_(dataset) {
  Rebuild();
  connect(ds_, &DataSet::ModelReset, this, [this] {
    beginResetModel();
    Rebuild();
    endResetModel();
  });
  connect(ds_, &DataSet::RowChanged, this, [this](int row) {
    if (row >= 0 && !columns_.empty()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  });
  connect(ds_, &DataSet::RowInserted, this, [this](int row) {
    beginInsertRows(QModelIndex(), row, row);
    endInsertRows();
  });
  connect(ds_, &DataSet::RowRemoved, this, [this](int row) {
    beginRemoveRows(QModelIndex(), row, row);
    endRemoveRows();
  });
}

void GridModel::Rebuild() {
  columns_.clear();
  if (!ds_) return;
  for (int i = 0; i < ds_->FieldCount(); ++i)
    if (ds_->Fields(i).Visible) columns_.push_back(i);
  if (order_.isEmpty()) return;
  auto posicao = [this](int i) {
    const int p = order_.indexOf(ds_->Fields(i).FieldName(), 0);
    return p < 0 ? order_.size() + i : p;
  };
  std::stable_sort(columns_.begin(), columns_.end(), [&](int a, int b) { return posicao(a) < posicao(b); });
}

void GridModel::SetColumnOrder(const QStringList& names) {
  beginResetModel();
  order_ = names;
  Rebuild();
  endResetModel();
}

Field* GridModel::FieldAt(int column) const {
  if (!ds_ || column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return &ds_->Fields(columns_[column]);
}

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ds_ || !ds_->Active()) return 0;
  return ds_->ModelRowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ds_) return 0;
  return static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  Field* f = FieldAt(index.column());
  if (!f || !index.isValid()) return QVariant();
  try {
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && f->Secreto) {
      const QVariant v = ds_->ValueAt(index.row(), f->Index());
      return v.isValid() && !v.isNull() ? QStringLiteral("*****") : QString();
    }
    if (role == Qt::DisplayRole) return ds_->TextAt(index.row(), f->Index(), true);
    if (role == Qt::EditRole) return ds_->TextAt(index.row(), f->Index(), false);
    if (role == Qt::TextAlignmentRole && (f->Alignment & Qt::AlignHorizontal_Mask))
      return QVariant((f->Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    if (role == Qt::TextAlignmentRole && IsNumericType(f->DataType()))
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (CellStyle) return CellStyle(*f, index.row(), role);
  } catch (const std::exception& e) {
    ReportException(e);
  }
  return QVariant();
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  Field* f = FieldAt(index.column());
  if (!f || role != Qt::EditRole) return false;
  try {
    if (ds_->CurrentRow() != index.row()) {
      ds_->CheckBrowseMode();
      ds_->SetRecNo(index.row() + 1);
    }
    ds_->Edit();
    f->SetText(value.toString());
    return true;
  } catch (const std::exception& e) {
    ReportException(e);
    return false;
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) return section + 1;
  Field* f = FieldAt(section);
  if (!f) return QVariant();
  // A "~" in a caption breaks the title into lines. A column the screen gave
  // no caption shows the model's title for it, never its raw name when the
  // model has one.
  QString titulo = f->DisplayName();
  if (f->DisplayLabel.isEmpty())
    if (const QString doModelo = TituloColuna(f->FieldName()); !doModelo.isEmpty()) titulo = doModelo;
  titulo.replace(QLatin1Char('~'), QLatin1Char('\n'));
  return titulo;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  Field* f = FieldAt(index.column());
  Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // Lookup fields are edited too: the value chosen writes the key fields.
  if (f && !f->ReadOnly && f->Kind() != FieldKind::Calculated && !f->Secreto) fl |= Qt::ItemIsEditable;
  return fl;
}

bool GridModel::submit() {
  if (!ds_) return false;
  try {
    // A changed row is posted; an untouched new row stays (code may have
    // appended it and be about to fill it): moving off it discards it.
    if ((ds_->State() == DataSetState::Edit || ds_->State() == DataSetState::Insert) && ds_->Modified()) ds_->Post();
    return true;
  } catch (const std::exception& e) {
    ReportException(e);
    return false;
  }
}

void GridModel::revert() {
  if (ds_) ds_->Cancel();
}

}  // namespace db

#pragma once
// A grid cell edited with a list of fixed texts: the list opens on the
// cell's shown text and writes the chosen text back through the model
// (the field's own text setter turns it into the stored code).
#include <QAbstractItemModel>
#include <QComboBox>
#include <QStringList>
#include <QStyledItemDelegate>

class TListaDelegate : public QStyledItemDelegate {
 public:
  TListaDelegate(QStringList itens, QObject* parent) : QStyledItemDelegate(parent), itens_(std::move(itens)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* c = new QComboBox(parent);
    c->addItems(itens_);
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::DisplayRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  QStringList itens_;
};

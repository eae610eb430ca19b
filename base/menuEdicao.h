#pragma once
// The edit menu bar of the data-entry windows: one "&Editar" menu whose items
// include, delete, alter, post and cancel the record of a bound dataset, each
// enabled by the dataset's state and by the three rights flags of the owner.
#include <QMenuBar>
#include <QPointer>

class QAction;
class QMenu;
namespace db {
class DataSet;
}

class TMenuEdicao : public QMenuBar {
  Q_OBJECT
 public:
  explicit TMenuEdicao(QWidget* parent = nullptr);

  db::DataSet* DataSource() const { return dataSet_; }
  void SetDataSource(db::DataSet* dataSet);
  bool PodeIncluir() const { return podeIncluir_; }
  bool PodeAlterar() const { return podeAlterar_; }
  bool PodeExcluir() const { return podeExcluir_; }
  void SetPodeIncluir(bool pode);
  void SetPodeAlterar(bool pode);
  void SetPodeExcluir(bool pode);

  // Enables the items from the dataset's state and the rights.
  void AtualizaItens();

  QMenu* mnuEditar = nullptr;
  QAction *actIncluir = nullptr, *actExcluir = nullptr, *actAlterar = nullptr, *actOk = nullptr,
          *actCancelar = nullptr;

 private:
  db::DataSet* Ativo() const;  // the bound dataset while it is open

  QPointer<db::DataSet> dataSet_;
  QList<QMetaObject::Connection> ligacoes_;
  bool podeIncluir_ = true, podeAlterar_ = true, podeExcluir_ = true;
};

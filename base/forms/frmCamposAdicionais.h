#pragma once
// The window of a screen's extra columns: one record panel per group of the
// table's columns (a tab per group; no tab bar for a single unnamed group),
// kept on top of the screen that owns it. Closing hides it. While it lives it
// watches the posts of the screen's dataset: an empty required extra column
// stops the post, and the window shows the editor to fill.
#include <QDialog>
#include <QPointer>
#include <vector>

#include "platform/db/DataSet.h"

class QTabWidget;
class TDBInspector;
class TTovGrade;

class TfrmCamposAdicionais : public QDialog {
  Q_OBJECT
 public:
  TfrmCamposAdicionais(QWidget* owner, const QString& alias, QStringList* opcoes, TTovGrade* grade,
                       const QString& caption, const QString& tabela, db::DataSet* fonte);
  ~TfrmCamposAdicionais() override;

  // 1 while hidden because its screen lost the focus (the screen shows it
  // again when it is activated), 0 otherwise.
  int Tag = 0;

  QTabWidget* pagCampos = nullptr;
  std::vector<TDBInspector*> Inspetores;
  // The most rows among the record panels.
  int MaximoLinhas = 0;
  bool ComAbas() const { return comAbas_; }

  void FormShow();
  void FormDeactivate();
  // Before the dataset writes a record: the previous handler first, then
  // the required extra columns.
  void dsUpdateData(db::DataSet& ds);

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  bool DonoAtivo() const;
  QPointer<QWidget> dono_;
  QPointer<db::DataSet> fonte_;
  db::DataSetEvent anterior_;
  bool comAbas_ = false;
};

#pragma once
// "Fórmula": edits the formula of a mapped column. Beside the text it lists
// the datasets the formula may name (their fields, inserted as
// DATASET.FIELD) and the functions of the evaluator; a double click inserts
// the name at the cursor.
#include <QDialog>
#include <QList>
#include <QPair>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
namespace db {
class DataSet;
}

class TfrmFormula : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFormula(QWidget* parent = nullptr);

  // Named datasets offered to the formula; set before the dialog is shown.
  void SetDataSets(const QList<QPair<QString, db::DataSet*>>& dataSets);

  QString Formula() const;
  void SetFormula(const QString& formula);

  // Inserts text at the cursor of the formula.
  void Insere(const QString& texto);

  QLabel* labTitulo = nullptr;
  QPlainTextEdit* memFormula = nullptr;
  QListWidget* lstDataSets = nullptr;
  QListWidget* lstCampos = nullptr;
  QListWidget* lstFuncoes = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancela = nullptr;

 private:
  void MostraCampos();
  QList<QPair<QString, db::DataSet*>> dataSets_;
};

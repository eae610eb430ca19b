#pragma once
// The search box of a list ("Localizar"): finds a value in one column of
// the list (the hub's sort column) and moves the list to the first row that
// holds it. The editor follows the column: a date editor for dates, a
// numeric one for numbers, a text edit otherwise.
#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TCalendarioEdit;
namespace db {
class DataSet;
}

class TfrmLocaliza : public QDialog {
  Q_OBJECT
 public:
  TfrmLocaliza(QWidget* dono, const QString& coluna, db::DataSet* dataSet);

  enum class TEditor { Data, Numero, Texto };
  TEditor Editor() const { return editor_; }

  TCalendarioEdit* edtData = nullptr;
  QLineEdit* edtTexto = nullptr;
  QLineEdit* edtNumero = nullptr;
  QPushButton* btnLocalizar = nullptr;
  QPushButton* btnSair = nullptr;

  // "&Localizar": true when the list moved to a row holding the value;
  // a refusal or a miss is shown in a message box and leaves the list where
  // it was.
  bool btnLocalizarClick();

 private:
  QPointer<db::DataSet> dataSet_;
  QString coluna_;
  TEditor editor_ = TEditor::Texto;
};

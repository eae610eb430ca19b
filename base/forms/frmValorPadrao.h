#pragma once
// "Diálogo": the default value of one record panel row, typed in an unbound
// editor of the row's kind ("linectl" + field name); OK stores its text (for
// a mapped combo, the value of the item shown) as the row's default.
#include <QDialog>

class QFrame;
class QPushButton;
class TDBLine;

class TfrmValorPadrao : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmValorPadrao(QWidget* parent = nullptr);

  // Captions the dialog "Definindo " + the row's label and shows its default.
  void Prepara(TDBLine& linha);
  // Stores the default (a value the field's type refuses keeps the dialog open).
  void btnOKClick();
  QWidget* Editor() const { return editor_; }

  QFrame* Panel1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancela = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TDBLine* linha_ = nullptr;
  QWidget* editor_ = nullptr;
};

#pragma once
// "Consulta CDC": the lines of a consultation, read only.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmConsulta : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConsulta(QWidget* parent = nullptr);
  QPlainTextEdit* memConsulta = nullptr;
  QPushButton* BitBtn1 = nullptr;
};

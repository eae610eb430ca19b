#pragma once
// "Mensagem TEF": the card-payment manager's messages to the operator,
// shown modally, staying on top.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMessage(QWidget* parent = nullptr);
  QLabel* lblMensagem = nullptr;
  QPushButton* btnOK = nullptr;
};

#pragma once
// "Opções": the card-client library's menu, one button per option.
#include <QDialog>

class QWidget;

class TfrmMenu : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMenu(QWidget* parent = nullptr);
  QWidget* pnlBotoes = nullptr;
  int OpcaoEscolhida = 0;
  void MontaMenu(const QString& opcoes);
  void OpcaoClick(int tag);
};

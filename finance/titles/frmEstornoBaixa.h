#pragma once
// The reversal entry of the financial movement window: given the title's
// NUFIN (property "NUFIN"), it reverses the title's write-off through the
// finance module (by cheque return when the title has no bank movement but
// a return number) and closes. Its questions and refusals are the module's.
#include <QDialog>

class TfrmEstornoBaixa : public QDialog {
 public:
  explicit TfrmEstornoBaixa(QWidget* parent = nullptr);
  // Runs the reversal of the title named by the property "NUFIN"; answers
  // Accepted when the title was reopened.
  int exec() override;
  static void Estorna(qint64 nuFin);
};

void RegistraEstornoBaixa();

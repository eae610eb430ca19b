#pragma once
// "Lista": the borderless pop-up list of the stock control edit. It opens
// under (or above) its edit with the current text chosen; a double click or
// Enter takes the chosen line, Esc or leaving it cancels.
#include <QDialog>

class QFrame;
class QListWidget;

class TfrmLista : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLista(QWidget* parent = nullptr);

  QFrame* shpMoldura = nullptr;
  QListWidget* lisControle = nullptr;

  // The current text (chosen on show) and, after OK, the chosen line.
  QString Texto;
  int Indice = -1;

  // Places the pop-up under the control (above it near the screen's bottom).
  void Posiciona(QWidget* controle);
  void FormShow();
  // Takes the selected line (if any) and closes with OK.
  void Escolhe();
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  bool fechando_ = false;
};

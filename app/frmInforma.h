#pragma once
// The window an import dialog shows while it imports: a text naming the
// destination table, an animation and a progress bar. It can be dragged by
// any point.
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

// The turning picture beside the text; it turns while the window is shown
// and window messages run.
class TAnimacao : public QWidget {
  Q_OBJECT
 public:
  explicit TAnimacao(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QTimer* timer_;
  int passo_ = 0;
};

class TfrmInforma : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInforma(QWidget* parent = nullptr);

  // "Aguarde! Importando dados da Tabela <tabela>..." and an immediate
  // repaint; the window widens when the text needs it.
  void setInformacao(const QString& tabela);
  // Shows the window above its import dialog, centred on the main window,
  // painted at once.
  void Mostra();

  QLabel* labInfo = nullptr;
  TAnimacao* RxGIFAnimator1 = nullptr;
  QProgressBar* Gauge = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool arrastando_ = false;
  QPoint origem_;
};

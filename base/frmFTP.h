#pragma once
// The small progress window of a file transfer: one bar, stays on top,
// centred; one window at a time (frmProgresso).
#include <QWidget>

class QFrame;
class QProgressBar;

class TfrmProgresso : public QWidget {
  Q_OBJECT
 public:
  TfrmProgresso(QWidget* owner, qint64 maximo, const QString& caption);
  ~TfrmProgresso() override;
  // Moves the bar and lets the window repaint.
  void AtualizaPosicao(qint64 posicao);

  QFrame* panProgresso = nullptr;
  QProgressBar* ProgressBar = nullptr;

 private:
  qint64 maximo_;
};

extern TfrmProgresso* frmProgresso;

#pragma once
// The shared wait window: a bold centred message and, while a dataset is
// being opened or a long loop runs, a progress bar that keeps moving. One
// window serves the whole program; the routines below make it, show it and
// free it.
//
// AbreDataSetAguardando opens a query on a worker thread with its own
// connection to the database (opened with the main connection's parameters),
// while the window blocks the program's input and the interface thread keeps
// painting. Inside a transaction of the query's connection the query opens on
// the interface thread instead, so that it sees the caller's uncommitted
// rows; datasets that are not queries open there too.
#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;
namespace db {
class DataSet;
}

class TfrmMensagemPadrao : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMensagemPadrao(QWidget* parent = nullptr);
  ~TfrmMensagemPadrao() override;

  // The window that exists, nullptr when none does.
  static TfrmMensagemPadrao* Instancia();

  QFrame* pnlFundo = nullptr;
  QFrame* pnlMensagem = nullptr;
  QLabel* lblMensagem = nullptr;
  QProgressBar* pBar = nullptr;
  QTimer* Timer = nullptr;

  // Advances the progress bar one step, starting over after the maximum.
  void AvancaBarra();
  // Timer tick: advances the bar while it is visible.
  void TimerTimer();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend void FechaMensagemPadrao();
  bool fechando_ = false;
};

// Opens the dataset while the wait window shows "Carregando os dados,
// aguarde... ". Returns when the dataset is open or the opening failed; a
// failure has then been shown once on the interface thread (an abort shows
// nothing) and the dataset stays closed.
void AbreDataSetAguardando(db::DataSet& dataSet);
// The same, except that a failure is not shown: it is raised to the caller
// once the wait window is gone, for callers that add their own message
// before the error goes on.
void AbreDataSetAguardandoOuLanca(db::DataSet& dataSet);
// Shows the wait window with the text (nothing for an empty text).
void MostraMensagemPadrao(const QString& texto);
// The same with the progress bar visible.
void MostraMensagemProgresso(const QString& texto);
// Closes and frees the wait window when it exists.
void FechaMensagemPadrao();

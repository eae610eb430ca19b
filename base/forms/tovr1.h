#pragma once
// The plain working window of the library: a window of the main form with no
// components of its own, maximised at its first activation. Its creation
// writes the access log and runs the visibility rules and the field
// adaptation, like every window of the library.
#include <QWidget>

// Maximises a window: its multiple-document frame when it has one, the
// window itself when it stands alone.
void MaximizaJanela(QWidget& janela);

class TfTovr1 : public QWidget {
  Q_OBJECT
 public:
  explicit TfTovr1(QWidget* parent = nullptr);

  // Run by the most-derived class as its constructor's last step.
  virtual void FormCreate();
  virtual void FormActivate();
  // Hooks for descendants.
  virtual void FormShow() {}
  virtual bool FormCloseQuery() { return true; }
  virtual void FormClose() {}
  virtual void FormDestroy() {}

  bool PrimeiraAtivacao = true;

 protected:
  // Closing asks FormCloseQuery, then runs FormClose; a window of the
  // multiple-document area goes with its frame (and is destroyed with it). A descendant
  // that keeps something of its own at closing does so and then calls this.
  void closeEvent(QCloseEvent* e) override;
};

// The page of a card (partner card, product card): docks into the card
// window that owns it and fills its client area.
class TfrmFichaPai : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmFichaPai(QWidget* owner);
  virtual void FormCreate();
};

#pragma once
// The OK/Cancel dialog: the panel frame with the buttons "&Ok" (default
// button, Enter), "&Cancelar" (Esc; closes the dialog with ui::mrCancel) and
// "Aj&uda" on the button bar. btnOK has no action of its own: a derived
// dialog connects its OK handler, runs its checks there and accepts the
// dialog itself (accept(), result ui::mrOk), so that a failed check keeps the
// dialog open. Not stay-on-top, unlike its bases.
#include "base/tovPnl.h"

class QPushButton;

class TfTovOkCan : public TfTovPnl {
  Q_OBJECT
 public:
  explicit TfTovOkCan(QWidget* parent = nullptr);

  QPushButton* btnOK = nullptr;
  QPushButton* btnCancela = nullptr;
  QPushButton* btnHelp = nullptr;

  // The base creation steps, then the buttons' images.
  void FormCreate() override;
  // Shows the help topic of the form's help context (HelpContext).
  void btnHelpClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

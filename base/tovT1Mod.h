#pragma once
// The root of every dialog of the library: the window settings all dialogs
// share and the creation steps that go through the central data module
// (access log, certification of the form's queries, adaptation of its code
// fields).
//
// Convention for derived dialogs: the constructor builds the controls and
// datasets, sets the caption, and calls FormCreate() as its last step. C++
// cannot run it from this base constructor, because the derived controls and
// datasets would not exist yet. A derived dialog with creation steps of its
// own overrides FormCreate() and calls its base's FormCreate() first. Only
// the most-derived class calls it: a dialog class that others derive from
// leaves the call to them (for instance through a protected constructor that
// skips it), or the steps would run twice, the first time under the base
// class's name.
//
// A failure of the creation steps (a database error of the access log other
// than a duplicate key) leaves FormCreate(), and so the constructor: the
// dialog is not created.
//
// Results: exec() answers ui::mrOk (== QDialog::Accepted) when a handler
// accepts the dialog, and ui::mrCancel when it is cancelled (Esc, the close
// box, reject()).
#include <QDialog>

class TfTovr1Mod : public QDialog {
  Q_OBJECT
 public:
  explicit TfTovr1Mod(QWidget* parent = nullptr);

  // The creation steps: access log, certification (only with a user code
  // other than 0) and field adaptation, in this order.
  virtual void FormCreate();

  // The help topic of the form.
  int HelpContext = 0;

  // Closes the dialog with the result ui::mrCancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool centrado_ = false;
};

#pragma once
// The main window of the import program.
#include <QMainWindow>
#include <functional>

class TfrmImportador : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmImportador(QWidget* parent = nullptr);

  // Runs when the window is first shown; the program ends unless it returns
  // true. Until the login screen exists it connects to the first alias.
  static std::function<bool(TfrmImportador&)> Login;

  void FormShow();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool shown_ = false;
};

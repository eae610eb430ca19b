#pragma once
// "Validação das DLLs": the vendor-library check of the station, each file
// ticked when it passed, the general files and the printer's apart, and
// what is missing or differs listed with the installer that brings it.
#include "base/TovOkCan.h"
#include "pos/module/validaDll.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

class TfrmValidaDll : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmValidaDll(QWidget* parent = nullptr);

  QLabel* lblAguarde = nullptr;
  QListWidget* cklVerificaDlls = nullptr;
  QListWidget* cklVerificaDllEcf = nullptr;
  QPlainTextEdit* memFaltas = nullptr;
  QLabel* lblVersao = nullptr;

  // Runs the station's check and shows it.
  void ValidaDlls();
  // Shows a check's result.
  void Mostra(const TResultadoValidaDll& r);
  void btnOKClick() { accept(); }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool mostrado_ = false;
};

class TModeloMenu;
namespace pos {
// The menu entry of the check and the window the point-of-sale module shows
// when the check fails.
void RegistraTelaValidaDll(TModeloMenu& modelo);
}  // namespace pos

#pragma once
// The two questions of a note cancellation: the reason ("Cancelamento") and
// the protocol the state tax administration issues for an NF-e cancelled
// after the legal deadline.
#include <functional>

#include "base/TovOkCan.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class TDmTSI;

class TfilCancelamento : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilCancelamento(QWidget* parent = nullptr);
  QLineEdit* strMot = nullptr;  // "Motivo:" (maximum length set by the caller)
  // Refuses a blank reason, keeping the dialog open.
  void btnOKClick();
  // Shows the dialog modally; true on OK.
  bool Executa();
  // How the dialog is shown (tests answer it); the dialog's result.
  static std::function<int(TfilCancelamento&)> ExecutaModal;
};

class TfrmProtcCanNfeM168 : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmProtcCanNfeM168(TDmTSI& dm, QWidget* parent = nullptr);
  QLabel* labNfe = nullptr;
  QLabel* labMensagem = nullptr;
  QLineEdit* ediProtocoloCancNFeM168 = nullptr;
  QDateTimeEdit* edidatahoraprotoc = nullptr;
  // The caption and the explanation with the deadline in hours.
  void FormCreate() override;
  void ExibeNota(qint64 numNota);
  void btnOKClick();
  bool Executa();
  static std::function<int(TfrmProtcCanNfeM168&)> ExecutaModal;

 private:
  TDmTSI& dm_;
};

// Registers the late-protocol dialog by class name (program start).
void RegistraDialogosCancelamento();

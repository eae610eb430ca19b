#pragma once
// The two password dialogs of the finance, on the secondary login dialog
// without its alias row: "Senha Financeiro" lets a finance user (access
// letter "F"; user 0 passes) release the reversal of a write-off, and
// "Senha Conferente" lets a checker confirm the expedition print of a note,
// recorded as an occurrence of the note (TGFACT). Each showing allows three
// checks; the fourth OK closes the dialog as cancelled. The typed password
// is compared with the stored form only; the authorising user's code is
// kept for the caller, never the password.
#include <functional>

#include "base/security/frmSenha2.h"

class TfrmSenhaFinanceiro : public TfrmSenha2 {
  Q_OBJECT
 public:
  explicit TfrmSenhaFinanceiro(QWidget* parent = nullptr);

  // The user who authorised (valid after OK).
  int CodUsuAutorizador = -1;

  void btnOKClick() override;
  // Only hides: the creator frees the dialog.
  void FormClose() override;

 protected:
  // Whether the user of queSenha may authorise; the finance one asks for
  // the letter "F".
  virtual void VerificaAutorizacao(qint64 codUsu, const QString& letras);
};

class TfrmSenhaConferenteJanela : public TfrmSenhaFinanceiro {
  Q_OBJECT
 public:
  explicit TfrmSenhaConferenteJanela(QWidget* parent = nullptr);

  // Records the expedition print of the note by the accepted checker: the
  // note's next occurrence "IMPRESSÃO DE EXPEDIÇÃO" at the server's moment.
  void RegistraOcorrencia(qint64 nuNota);

 protected:
  void showEvent(QShowEvent* e) override;
  void VerificaAutorizacao(qint64 codUsu, const QString& letras) override;
};

// Makes the checker dialog the expedition print's checker service (program
// start, tests).
void RegistraSenhaConferente();
// How the service shows the checker dialog (tests answer without a person).
extern std::function<int(TfrmSenhaConferenteJanela&)> ExibeConferente;

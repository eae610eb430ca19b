#pragma once
// "Acesso ao  Datavarro": a second login inside a running program. It makes
// the user typed the current user of the central data module, connected
// under the alias chosen. The current connection is left as it is until OK
// (and kept when the alias chosen is the one in use), so that opening the
// dialog never drops the work of the screens that are open. Cancelling it
// before a successful login ends the program.
//
// Base class of the authorisation dialogs (TfrmSenhaGerenteEstoque).
#include <functional>

#include "base/TovOkCan.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
namespace db {
class Query;
}

class TfrmSenha2 : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSenha2(QWidget* parent = nullptr);

  QFrame* pnlUsuario = nullptr;
  QLineEdit* ediNomeUsu = nullptr;  // upper case
  QLineEdit* ediSenha = nullptr;
  QFrame* pnlAlias = nullptr;
  QLabel* labBD = nullptr;
  QComboBox* lisAlias = nullptr;
  // SELECT CODUSU, DTLIMACESSO, CONTACESSO, INTERNO, CODFUNC FROM TSIUSU WHERE NOMEUSU = :NOME
  db::Query* queSenha = nullptr;

  int Tag = 0;  // alias changes do nothing while it is not 0
  int Tentativas = 0;
  bool TerminaAoFechar = true;

  void FormCreate() override;
  virtual void btnOKClick();
  virtual void FormClose();
  void lisAliasChange();
  // Shows or hides the alias row; hiding it shrinks the dialog.
  void MostraAlias(bool visivel);

  // What "the program is told to end" does (tests replace it).
  static std::function<void()> TerminaAplicacao;

 protected:
  // For derived dialogs: builds the controls without the creation steps.
  TfrmSenha2(QWidget* parent, bool criar);
  void done(int r) override;

  // Reads the typed user into queSenha; refuses (after recording the
  // failure) an unknown user, a wrong password or a blocked name.
  void VerificaSenha();
  // Refuses a user whose access date is before the server's date.
  void VerificaDataLimite();
  QString MensagemSenhaInvalida() const;

 private:
  void ConectaAliasEscolhido();
  QString aliasEscolhido_;
};

#pragma once
// "Alteração de Senha": the current user changes his own password. OK
// checks the old password, the confirmation and the formation rules
// (TdmSE), then stores the new password's digest and the date of the
// change; any refusal raises its message and the dialog stays open.
#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
namespace db {
class Query;
}

class TfrmAltSenha : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAltSenha(QWidget* parent = nullptr);

  QLineEdit* ediSenhaAnt = nullptr;
  QLineEdit* ediSenhaNova = nullptr;
  QLineEdit* ediSenhaRep = nullptr;
  QLabel* labDica = nullptr;
  // SELECT NOMEUSU, INTERNO, DTULTIMASENHA, NOMEUSUCPLT FROM TSIUSU WHERE CODUSU = :CODUSU
  db::Query* queSenha = nullptr;
  // UPDATE TSIUSU SET INTERNO = :INTERNO, DTULTIMASENHA = :DTULTIMASENHA WHERE CODUSU = :CODUSU
  db::Query* updSenha = nullptr;

  void btnOKClick();
};

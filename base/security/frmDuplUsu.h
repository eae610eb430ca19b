#pragma once
// "Cópia de Limites": copies every limit of a chosen user (any CODGRU) to
// the target user as his own limits (CODGRU 0), in one transaction that is
// rolled back when any row fails. Existing limits of the target are neither
// deleted nor updated: a limit he already has stops the copy.
#include "base/TovOkCan.h"

class TPesqDuplo;
namespace db {
class Query;
}

class TfrmDuplUsu : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDuplUsu(QWidget* parent = nullptr);

  TPesqDuplo* PesUSU = nullptr;     // "Usuário a ser Copiado:" (required)
  db::Query* queUsuarios = nullptr;  // users to choose from: CODUSU, NOMEUSU
  int CODUSUDESTINO = 0;

  // Sets the target user and shows the dialog modally (freed afterwards);
  // returns the modal result.
  static int CopiaLimites(int codUsuDestino, QWidget* parent = nullptr);

  // Validates the choice and copies; closes with OK.
  void btnOKClick();
};

#pragma once
// "Seleção de Empresa": the company the trigger comparison report is printed
// for, chosen on the company list (code CODEMP, display LOONOME).
#include "base/TovOkCan.h"

class TPesqDuplo;
namespace db {
class Query;
}

class TfrmPesqEmpTrigger : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPesqEmpTrigger(QWidget* parent = nullptr);

  TPesqDuplo* PesEmp = nullptr;      // "Empresa(*):"
  db::Query* queEmpresas = nullptr;  // CODEMP, LOONOME
  int CodEmp = 0;                    // the company chosen, after OK

  // Shows the dialog modally; false when cancelled, else the company
  // chosen in codEmp.
  static bool Escolhe(int& codEmp, QWidget* parent = nullptr);

  // No company: the focus goes to it and "Favor selecionar uma empresa" is
  // raised; with one the dialog closes with OK.
  void btnOKClick();
};

#pragma once
// "Seleção de Contas Bancárias": the two bank accounts of the notes an
// invoicing generates (companies 1 to 500 and 501 to 999). The user's
// accounts of the moment come first; a choice confirmed becomes the user's
// default.
#include <QDialog>

#include "base/servicos/IFrmSelecaoConta.h"

class QPushButton;
class TPesqDuplo;
namespace db {
class Query;
}

class TfrmSelecaoContaJanela : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelecaoContaJanela(QWidget* dono = nullptr);
  ~TfrmSelecaoContaJanela() override;

  // Both lookups checked, the two accounts taken, the user's row written
  // when it was changed; closes with OK.
  void btnOKClick();
  // A click on either lookup puts the user's row in edit.
  void EditaUsuario();

  int Conta1 = 0, Conta2 = 0;  // the accounts chosen
  db::Query* queTSIUSU = nullptr;
  db::Query* quelTSICta = nullptr;
  TPesqDuplo* pesConta1 = nullptr;
  TPesqDuplo* pesConta2 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// The choice offered to the note header's confirmation: this dialog, shown
// modally.
class TfrmSelecaoContaCentral : public TfrmSelecaoConta {
 public:
  using TfrmSelecaoConta::TfrmSelecaoConta;
  bool EscolheContas(int& conta1, int& conta2) override;
};
void RegistraSelecaoConta();

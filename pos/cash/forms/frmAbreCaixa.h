#pragma once
// "Abertura de caixa": the cashier chooses a free cash account and his
// register is opened on it. The opening at login goes through
// AbreCaixaUsuario, which shows the dialog only when the user has neither
// an open register nor an exclusive account.
#include "base/TovOkCan.h"
#include "pos/cash/abreCaixa.h"

class TModeloMenu;
class TPesqDuplo;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmAbreCaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAbreCaixa(QWidget* parent = nullptr);

  TPesqDuplo* pesConta = nullptr;
  db::Query* queContas = nullptr;
  db::MemoryTable* rxmConta = nullptr;

  bool AbreCaixaUsuario(int usuario, bool mensagens);
  int CaixaAberto(int usuario) { return abertura_.CaixaAberto(usuario); }
  bool ContaLivre(int conta) { return abertura_.ContaLivre(conta); }
  // "&Abrir o caixa".
  void btnOKClick();

 private:
  TAbreCaixa abertura_;
  int usuario_ = 0;
};

// The menu entry and the login's opening.
void RegistraAberturaCaixa(TModeloMenu& modelo);

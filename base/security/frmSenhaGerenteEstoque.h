#pragma once
// "Gerente Estoque Datavarro": a second person authorises an operation of
// the current user. OK means authorised; the current user and the
// connection stay as they are. Three modes:
//   stock manager (after creation)  the authoriser has the access letter "E"
//                                   (user 0 passes)
//   cash manager (SetGerenteCaixa)  the letter "Y", user 0 included; the
//                                   caption reads "Gerente de Caixa"
//   seller (SetVendedor)            the authoriser's employee is a seller
//                                   (TGFVEN); user 0 passes
// Each showing allows three tries; the fourth OK closes it as cancelled.
#include "base/security/frmSenha2.h"

class TDmTSI;

class TfrmSenhaGerenteEstoque : public TfrmSenha2 {
  Q_OBJECT
 public:
  explicit TfrmSenhaGerenteEstoque(QWidget* parent = nullptr);

  bool GerenteEstoque = true;
  bool GerenteCaixa = false;
  bool Vendedor = false;
  // The seller code of the authoriser's employee (0 when not looked up).
  qint64 CodVend = 0;

  void FormCreate() override;
  void FormShow();
  void btnOKClick() override;
  // Only hides: the creator frees or reuses the dialog.
  void FormClose() override;
  void SetGerenteCaixa(bool ligado);
  void SetVendedor(bool ligado);

 protected:
  void showEvent(QShowEvent* e) override;
};

// Seller authorisation: -1 when not confirmed, else the seller code of the
// authoriser's employee (0 for user 0).
int AutorizaVendedor();
// The seller of a user (TGFVEN by the user's employee code), 0 when none.
qint64 VendedorDoUsuario(TDmTSI& dm, int codUsu);
// 0 when the current user is user 0 or no seller; else AutorizaVendedor().
int AutorizaVendedorUsuario();

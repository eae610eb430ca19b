#include "base/security/frmSenhaGerenteEstoque.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TfrmSenhaGerenteEstoque::TfrmSenhaGerenteEstoque(QWidget* parent) : TfrmSenha2(parent, false) {
  setObjectName(QStringLiteral("frmSenhaGerenteEstoque"));
  setWindowTitle(QStringLiteral("Gerente Estoque"));
  Tag = 1;
  labBD->hide();
  labBD->setEnabled(false);
  lisAlias->hide();
  lisAlias->setEnabled(false);
  pnlAlias->hide();
  ediSenha->setMaxLength(32767);
  FormCreate();
}

void TfrmSenhaGerenteEstoque::FormCreate() {
  TfrmSenha2::FormCreate();
  Tentativas = 0;
  GerenteEstoque = true;
  GerenteCaixa = false;
  Vendedor = false;
}

void TfrmSenhaGerenteEstoque::SetGerenteCaixa(bool ligado) {
  GerenteCaixa = ligado;
  GerenteEstoque = !ligado;
  Vendedor = !ligado;
}

void TfrmSenhaGerenteEstoque::SetVendedor(bool ligado) {
  Vendedor = ligado;
  GerenteEstoque = !ligado;
  GerenteCaixa = !ligado;
}

void TfrmSenhaGerenteEstoque::FormShow() {
  if (GerenteCaixa) setWindowTitle(QStringLiteral("Gerente de Caixa"));
  ediNomeUsu->clear();
  ediSenha->clear();
  Tentativas = 0;
  CodVend = 0;
  ediNomeUsu->setFocus();
}

void TfrmSenhaGerenteEstoque::showEvent(QShowEvent* e) {
  FormShow();
  TfrmSenha2::showEvent(e);
}

void TfrmSenhaGerenteEstoque::btnOKClick() {
  if (++Tentativas > 3) {
    done(ui::mrCancel);
    return;
  }
  // Who the authoriser is comes first: his rights are told only to someone
  // who knows his password.
  VerificaSenha();
  const qint64 codUsu = queSenha->FieldByName(QStringLiteral("CODUSU")).AsInteger();
  const QString letras = queSenha->FieldByName(QStringLiteral("CONTACESSO")).AsString();
  const QString naoAutorizado = QStringLiteral("Usuário não autorizado! Informando a GERÊNCIA.");
  if (GerenteEstoque && codUsu != 0 && !letras.contains(QLatin1Char('E'))) throw Exception(naoAutorizado);
  if (GerenteCaixa && !letras.contains(QLatin1Char('Y'))) throw Exception(naoAutorizado);
  if (Vendedor && codUsu != 0) {
    // A user without an employee (CODFUNC 0) passes, and the authorising
    // seller's code stays 0; an employee must be a seller.
    const qint64 codFunc = queSenha->FieldByName(QStringLiteral("CODFUNC")).AsInteger();
    CodVend = 0;
    if (codFunc != 0) {
      db::Query queVend(nullptr, &DmTSI().dba);
      queVend.setObjectName(QStringLiteral("queVend"));
      queVend.SQL << QStringLiteral("SELECT CODVEND FROM TGFVEN V WHERE V.CODFUNC = :CODFUNC");
      queVend.ParamByName(QStringLiteral("CODFUNC")).SetAsInteger(codFunc);
      queVend.Open();
      if (!queVend.IsEmpty()) CodVend = queVend.FieldByName(QStringLiteral("CODVEND")).AsInteger();
      if (CodVend == 0) throw Exception(QStringLiteral("Usuário não autorizado (VENDEDOR)! Informando a GERÊNCIA."));
    }
  }
  VerificaDataLimite();
  queSenha->Close();
  accept();
}

void TfrmSenhaGerenteEstoque::FormClose() {}

int AutorizaVendedor() {
  TfrmSenhaGerenteEstoque dlg;
  dlg.SetVendedor(true);
  if (dlg.exec() != ui::mrOk) return -1;
  return static_cast<int>(dlg.CodVend);
}

qint64 VendedorDoUsuario(TDmTSI& dm, int codUsu) {
  db::Query queVendUsu(nullptr, &dm.dba);
  queVendUsu.setObjectName(QStringLiteral("queVendUsu"));
  queVendUsu.SQL << QStringLiteral("SELECT V.CODVEND FROM TSIUSU U, TGFVEN V WHERE U.CODUSU = :CODUSU AND U.CODFUNC = V.CODFUNC");
  queVendUsu.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queVendUsu.Open();
  return queVendUsu.IsEmpty() ? 0 : queVendUsu.FieldByName(QStringLiteral("CODVEND")).AsInteger();
}

int AutorizaVendedorUsuario() {
  TDmTSI& dm = DmTSI();
  if (dm.CodUsuLogado == 0) return 0;
  if (VendedorDoUsuario(dm, dm.CodUsuLogado) == 0) return 0;
  return AutorizaVendedor();
}

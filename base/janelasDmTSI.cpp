#include "base/janelasDmTSI.h"

#include <QWidget>

#include "base/DmTSI.h"
#include "base/frmFinalizaApp.h"
#include "base/frmIncCid.h"
#include "platform/ui/Dialogs.h"

void RegistraJanelasDmTSI(TDmTSI& dm) {
  TJanelasDmTSI& j = dm.Janelas;
  j.Mensagem = [](const QString& texto) { ui::ShowMessage(texto); };
  j.Aviso = [](const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK); };
  j.Erro = [](const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK); };
  j.Confirma = [](const QString& texto) {
    return ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  };
  j.IncluiCidade = [](const QString& nome, const QString& uf) { return TfrmIncCid::IncluiCidade(nome, uf); };
  j.ContinuaAposOcioso = [&dm] {
    TfrmFinalizaApp janela(qobject_cast<QWidget*>(dm.JanelaPrincipal));
    return janela.exec() == ui::mrOk;
  };
  j.MostraCaixa = [](int nuCaixa) { MostraCaixa(nuCaixa, false); };
}

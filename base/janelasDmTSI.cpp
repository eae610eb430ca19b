/*
 * Connects the central data module to real windows. RegistraJanelasDmTSI stores lambdas in the
 * module's hooks and gives the service registries factories that build the adapter classes defined
 * above it. Registration itself opens nothing: a form is built when a hook or an adapter method is
 * called, and lives on the stack for that call where it is created here.
 */
#include "base/janelasDmTSI.h"

#include <QWidget>

#include "base/DmTSI.h"
#include "base/forms/frmMsg_F12.h"
#include "base/frmFinalizaApp.h"
#include "base/frmIncCid.h"
#include "base/frmPesq.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IFrmMsg_F12.h"
#include "base/servicos/IFrmPesq.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "platform/ui/Dialogs.h"

namespace janelasDmTSI {

// The release request through its dialog, a new one per request.
class TSolicitLibLimiteJanela : public TServicoSolicitLibLimite {
 public:
  using TServicoSolicitLibLimite::TServicoSolicitLibLimite;
  void RegistrarSolicitacao(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual,
                            num::Decimal vlrLimite, num::Decimal vlrTotal, bool mostrarDialogo, int sequencia,
                            const QString& observacao, int nuCll) override {
    TfrmSolicitLibLimite pedido;
    pedido.RegistrarSolicitacao(nuChave, evento, tabela, vlrAtual, vlrLimite, vlrTotal, mostrarDialogo, sequencia,
                                observacao, nuCll);
  }
};

// The search window over the list.
class TPesqJanela : public TServicoPesq {
 public:
  using TServicoPesq::TServicoPesq;
  int Pesquisa(QWidget* dono, db::DataSet& lista, const QString& titulo,
               const std::function<int(TfrmPesq&)>& mostra) override {
    TfrmPesq pesquisa(dono);
    // An empty title leaves the one the form was built with.
    if (!titulo.isEmpty()) pesquisa.setWindowTitle(titulo);
    pesquisa.SetaDataSet(&lista);
    // A callback, when given, runs the window in place of exec and its result is the answer. The
    // window is destroyed on return, so the callback must not keep the reference.
    return mostra ? mostra(pesquisa) : pesquisa.exec();
  }
};

// The message closed by F12.
class TMsgF12Janela : public TServicoMsg_F12 {
 public:
  using TServicoMsg_F12::TServicoMsg_F12;
  void MostraMensagem(const QString& texto) override { MostraMensagemF12(texto); }
  void MostraAviso(const QString& texto) override { MostraAvisoF12(texto); }
};

}  // namespace janelasDmTSI

void RegistraJanelasDmTSI(TDmTSI& dm) {
  TJanelasDmTSI& j = dm.Janelas;
  j.Mensagem = [](const QString& texto) { ui::ShowMessage(texto); };
  j.Aviso = [](const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK); };
  j.Erro = [](const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK); };
  j.Confirma = [](const QString& texto) {
    // Only the Yes answer counts as consent; any other result gives false.
    return ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  };
  j.IncluiCidade = [](const QString& nome, const QString& uf) { return TfrmIncCid::IncluiCidade(nome, uf); };
  // The module is captured by reference and its main window read at call time, so that window may
  // be set after registration. The module must outlive this hook.
  j.ContinuaAposOcioso = [&dm] {
    // The cast gives null when the main window is unset or is not a widget, and the dialog then
    // gets no parent.
    TfrmFinalizaApp janela(qobject_cast<QWidget*>(dm.JanelaPrincipal));
    return janela.exec() == ui::mrOk;
  };
  j.MostraCaixa = [](int nuCaixa) { MostraCaixa(nuCaixa, false); };
  // The windows the engines reach through base's services.
  RegistroSolicitLibLimite::Registra(
      [] { return new janelasDmTSI::TSolicitLibLimiteJanela(QCoreApplication::instance()); });
  // The application object is looked up when the factory runs, not here, so it must exist by the
  // first use of the service.
  RegistroPesq::Registra([] { return new janelasDmTSI::TPesqJanela(QCoreApplication::instance()); });
  RegistroMsg_F12::Registra([] { return new janelasDmTSI::TMsgF12Janela(QCoreApplication::instance()); });
}

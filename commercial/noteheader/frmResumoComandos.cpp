// Menu and button commands of the header. The two transfer entries open
// their windows; the other commands hold the least behaviour their line
// states and stay disabled in the menu until their steps exist.
#include <QCoreApplication>
#include <QLabel>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "commercial/noteheader/frmTransferenciaDaCompra.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

namespace {
namespace frmResumoComandos {

// One shared module, owned by the application; one made for another data
// module (a connection since closed) is replaced.
TdmTransfAutEntreEmp& TransfAutEntreEmp(TDmTSI& dm) {
  auto* transf = qApp->findChild<TdmTransfAutEntreEmp*>(QStringLiteral("dmTransfAutEntreEmp"),
                                                          Qt::FindDirectChildrenOnly);
  if (transf && &transf->Dm() != &dm) {
    delete transf;
    transf = nullptr;
  }
  if (!transf) {
    transf = new TdmTransfAutEntreEmp(dm, qApp);
    transf->setObjectName(QStringLiteral("dmTransfAutEntreEmp"));
  }
  return *transf;
}

}  // namespace frmResumoComandos
}  // namespace

void TfrmResumo::btnRateioClick() {
  if (conv::TextoSeAberto(*queTGFCAB, "VLRNOTA").toDouble() == 0)
    throw Exception(QStringLiteral("Nota com valor zero não pode ser rateada."));
}

void TfrmResumo::mnuImpExpedicaoClick() {
  if (conv::TextoSeAberto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && !Param().BotaoExped)
    throw Exception(QStringLiteral(
        "Para imprimir uma Expedição não confirmada, o parâmetro BOTAOEXPED deve estar ligado."));
  // The confirmation prints the expedition document at its end when asked
  // from this entry.
  QObject entrada;
  entrada.setObjectName(QStringLiteral("mnuImpExpedicao"));
  btnConfirmaClick(&entrada);
}

void TfrmResumo::mnuImpNotaClick() {}
void TfrmResumo::mnuImpAdicionalClick(QObject* sender) { Q_UNUSED(sender); }
void TfrmResumo::popExibNotPedLigadosClick() {}
void TfrmResumo::popReceitaOticaClick() {}
void TfrmResumo::popMultiplicarClick() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  db::DataSet& cab = *queTGFCAB;
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) cab.Post();
  int fator = 0;
  {
    TfrmMultiplicador dlg(*dm, this);
    dlg.setWindowTitle(QStringLiteral("Quantidade de ") + contexto_.DescrSite);
    dlg.lblMultiplicador->setText(QStringLiteral("Quantidade:"));
    if (TfrmMultiplicador::ExecutaModal(dlg) != ui::mrOk)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    fator = dlg.Repeticoes();
  }
  if (fator <= 1) return;
  // The copies, in the billing module's own transaction (it undoes its own
  // work when it fails).
  DmFaturamento(*dm).MultiplicaPedido(NuNota(), fator, 0);
  ui::ShowMessage(QString::number(fator - 1) + QStringLiteral(" pedido(s) incluído(s)."));
}

void TfrmResumo::popAjusteDeEntradaClick() {
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmAjusteDeEntrada"), nullptr);
  auto* janela = qobject_cast<TfrmAjusteDeEntrada*>(w);
  if (!janela) {
    delete w;
    return;
  }
  janela->show();
  janela->CarregaNota(NuNota());
}
void TfrmResumo::popFinanceiroFreteClick(QObject* sender) { Q_UNUSED(sender); }

void TfrmResumo::popTransfCompraClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  TfrmTransferenciaDaCompra janela(*dm, this);
  janela.Executa(NuNota());
}

void TfrmResumo::popTransfAutEntreEmpClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  frmResumoComandos::TransfAutEntreEmp(*dm).GeraTransferenciaNota(NuNota());
}

void TfrmResumo::popResumoPopup() {
  // The automatic transfer is offered only when the note has items to
  // transfer.
  QAction* transf = Entrada(QStringLiteral("Gerar Transf.Aut.Entre Empresas"));
  TDmTSI* dm = Dm();
  if (!transf || !transf->isVisible() || !dm) return;
  const qint64 nuNota = NuNota();
  transf->setEnabled(nuNota > 0 && frmResumoComandos::TransfAutEntreEmp(*dm).TemItensATransferir(nuNota));
}

void TfrmResumo::EnviaPedidoWis() {}
void TfrmResumo::ExcluiNotasGeradas(const QString& lista) { Q_UNUSED(lista); }
qint64 TfrmResumo::FaturaPedidoFrete() { return 0; }
void TfrmResumo::GeraDevolucaoAutorizacaoVenda() {}
void TfrmResumo::ImprimeExpedicao() {}
void TfrmResumo::LigaDevolucaoOrigem() {}
void TfrmResumo::MarcaItensFaturar(qint64 nuNota, const QString& faturar) {
  Q_UNUSED(nuNota);
  Q_UNUSED(faturar);
}

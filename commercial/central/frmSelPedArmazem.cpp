// Entries of the order selection for the grain-storage documents: deleting
// a weighing, one observation for several notes, and the sub-power of
// attorney invoiced from one power of attorney.
#include <QAction>
#include <QShowEvent>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/IDmPesagem.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"

namespace {
namespace frmSelPedArmazem {

const QString kNaoDisponivel = QStringLiteral("Ainda não disponível nesta instalação.");

}  // namespace frmSelPedArmazem
}  // namespace

void TfrmSelPed::CriaAcoesArmazem() {
  auto acao = [this](const char* nome, const QString& texto) {
    auto* a = new QAction(texto, this);
    a->setObjectName(QString::fromLatin1(nome));
    popItem->addAction(a);
    return a;
  };
  mnuExcluirPesagem = acao("mnuExcluirPesagem", QStringLiteral("Excluir Pesagem..."));
  mnuGravarObsNotasTransf = acao("mnuGravarObsNotasTransf", QStringLiteral("Gravar Observação Notas"));
  mnuGerarSubProcuracao = acao("mnuGerarSubProcuracao", QStringLiteral("Gerar Sub-Procuração..."));
  if (!RegistroDmPesagem::Registrado()) mnuExcluirPesagem->setToolTip(frmSelPedArmazem::kNaoDisponivel);
  auto liga = [this](QAction* a, void (TfrmSelPed::*fn)()) {
    connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga(mnuExcluirPesagem, &TfrmSelPed::mnuExcluirPesagemClick);
  liga(mnuGravarObsNotasTransf, &TfrmSelPed::mnuGravarObsNotasTransfClick);
  liga(mnuGerarSubProcuracao, &TfrmSelPed::mnuGerarSubProcuracaoClick);
  FormShowPedidos();
}

void TfrmSelPed::FormShowPedidos() {
  // Kept off whenever the screen is shown: nothing offers them again.
  mnuGravarObsNotasTransf->setVisible(false);
  mnuGerarSubProcuracao->setVisible(false);
  mnuExcluirPesagem->setVisible(DmTSI().ChavesDV.Modulos.Safra && Tag == 9);
  AtualizaAcoesArmazem();
}

void TfrmSelPed::showEvent(QShowEvent* e) {
  FormShowPedidos();
  TfrmSelecao::showEvent(e);
}

void TfrmSelPed::AtualizaAcoesArmazem() {
  bool romaneio = false;
  if (mnuExcluirPesagem->isVisible() && TemDados(queSel))
    romaneio = pedidos::TOPNaLista(DmTSI().ListaTOPsParametro(QStringLiteral("TOPROMANEIO")),
                                   conv::Inteiro(*queSel, "CODTIPOPER"));
  mnuExcluirPesagem->setEnabled(romaneio && RegistroDmPesagem::Registrado());
}

void TfrmSelPed::mnuExcluirPesagemClick() {
  if (!TemDados(queSel)) return;
  if (NotasMarcadas().size() > 1)
    throw Exception(QStringLiteral("A exclusão de pesagem deve ser feito nota a nota."));
  RegistroDmPesagem::Instancia().ExcluiPesagem(conv::Inteiro(*queSel, "NUNOTA"));
  queSel->Close();
  queSel->Open();
}

void TfrmSelPed::mnuGravarObsNotasTransfClick() {
  if (!TemDados(queSel)) return;
  QString observacao;
  if (!ui::Ui().InputQuery(QStringLiteral("Observação das notas"), QStringLiteral("Informe a observação:"), observacao) ||
      observacao.isEmpty())
    return;
  const bool confirmar = ui::MessageDlg(QStringLiteral("Deseja confirmar estas notas?"), ui::MsgDlgType::Confirmation,
                                        ui::mbYesNo) == ui::mrYes;
  const QList<qint64> notas = NotasMarcadas();
  TDmTSI& dm = DmTSI();
  {
    // Every note or none: a failure rolls back the observations written and
    // the confirmations made, and goes on to the user.
    db::Transaction t(dm.dba);
    for (qint64 nuNota : notas) {
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = :OBSERVACAO WHERE NUNOTA = :NUNOTA"),
                     {{QStringLiteral("OBSERVACAO"), conv::Txt(observacao)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      if (confirmar) DmNumeracao().ConfirmaNota(nuNota);
    }
    t.Commit();
  }
  ui::ShowMessage(QStringLiteral("Observação atualizada com sucesso."));
}

void TfrmSelPed::mnuGerarSubProcuracaoClick() {
  if (!TemDados(queSel)) return;
  const QList<qint64> notas = NotasMarcadas();
  if (notas.size() > 1)
    throw Exception(QStringLiteral("Sub-procuração não pode ter como origem várias procurações."));
  const qint64 nuNota = notas.isEmpty() ? conv::Inteiro(*queSel, "NUNOTA") : notas.first();
  TdmFaturamento& fat = DmFaturamento(DmTSI());
  fat.DefineTOPDestino(static_cast<int>(conv::Inteiro(DadosPedido(nuNota), "CODTIPOPER")));
  const qint64 nova =
      fat.FaturaPedido(nuNota, false, false, false, QStringLiteral("2"), QStringLiteral("2"), false, false, 0);
  if (nova > 0) EnviaAbreNota(nova);
}

// The order selection's pre-invoicing checks and its invoicing entries.
#include <QPushButton>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/security/dmQuantTitVenc.h"
#include "base/security/frmLiberacoesPendentes.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/dmOrdemCarga.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/pricing/dmAtrasoComercial.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSelPedFaturamento {

// The order's partner, TOP and load order for the checks.
struct TPedidoChecagem {
  qint64 nuNota = 0, codParc = 0, codEmp = 0, ordemCarga = 0;
  QString validaAtraso, tipoFatur;
};

TPedidoChecagem LePedido(db::Connection& c, qint64 nuNota) {
  const auto linhas = conv::Linhas(
      c,
      QStringLiteral("SELECT CAB.CODPARC, CAB.CODEMP, CAB.ORDEMCARGA, TPO.VALIDAATRASO, PAR.TIPOFATUR"
                     " FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  TPedidoChecagem p;
  p.nuNota = nuNota;
  if (linhas.isEmpty()) return p;
  const QVariantMap& l = linhas.first();
  p.codParc = conv::Inteiro(l, "CODPARC");
  p.codEmp = conv::Inteiro(l, "CODEMP");
  p.ordemCarga = conv::Inteiro(l, "ORDEMCARGA");
  p.validaAtraso = conv::Texto(l, "VALIDAATRASO");
  p.tipoFatur = conv::Texto(l, "TIPOFATUR");
  return p;
}

}  // namespace frmSelPedFaturamento
}  // namespace

using namespace frmSelPedFaturamento;

void TfrmSelPed::ValidaFaturamento() {
  if (!TemDados(queSel)) return;
  TDmTSI& dm = DmTSI();
  const QList<qint64> notas = NotasMarcadas();
  if (ExibMotBloq || ValPedAtraso) {
    TdmAtrasoComercial& atraso = DmAtraso();
    if (ExibMotBloq)
      for (qint64 n : notas) atraso.ValidaParceiro(QStringLiteral("N"), static_cast<int>(LePedido(dm.dba, n).codParc), n);
    if (ValPedAtraso)
      for (qint64 n : notas) {
        const TPedidoChecagem p = LePedido(dm.dba, n);
        atraso.ValidaParceiro(p.validaAtraso, static_cast<int>(p.codParc), n);
      }
  }
  if (ValQtdTitVenc) ValidaTitulosVencidos(notas);
  if (Letra == QLatin1Char('P')) ValidaTipoFaturamento(notas);
  if (TravaFatRatFre) ValidaRateioFrete(notas);
  if (LiberacaoLimites) {
    const QString chaves = pedidos::ListaChavesLiberacao(notas);
    const bool pendentes = ExibePendentes ? ExibePendentes(chaves) : MostraLiberacoesPendentes(chaves);
    if (pendentes) throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
  }
  DmFaturamento(dm).VerificaPermiteCompra(conv::Inteiro(*queSel, "NUNOTA"));
}

void TfrmSelPed::ValidaTitulosVencidos(const QList<qint64>& notas) {
  TDmTSI& dm = DmTSI();
  for (qint64 n : notas) {
    const TPedidoChecagem p = LePedido(dm.dba, n);
    double limite = 0, vencidos = 0;
    QString mensagem;
    DmQuantTitVenc().VerificaTitulosVencidos(p.codParc, limite, vencidos, mensagem);
    if (mensagem.isEmpty()) continue;
    if (!LiberacaoLimites) throw Exception(mensagem);
    // A release of event 22 above the partner's limit replaces it.
    const auto lib = conv::Linhas(dm.dba,
                                  QStringLiteral("SELECT VLRLIBERADO, VLRATUAL FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                                 " AND TABELA = 'TGFCAB' AND EVENTO = 22"),
                                  conv::Nota(n));
    if (!lib.isEmpty()) limite = std::max(limite, conv::Numero(lib.first(), "VLRLIBERADO"));
    if (limite < vencidos) {
      if (SolicitaLiberacao) {
        SolicitaLiberacao(n, limite, vencidos);
      } else {
        TfrmSolicitLibLimite s(this);
        s.SolicitarLiberacao(n, 22, QStringLiteral("TGFCAB"), vencidos, limite, 0);
      }
      throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
    }
  }
}

void TfrmSelPed::ValidaTipoFaturamento(const QList<qint64>& notas) {
  for (qint64 n : notas) {
    if (LePedido(DmTSI().dba, n).tipoFatur == QLatin1String("L")) continue;
    if (ui::MessageDlg(QStringLiteral("Entre os pedidos selecionados, existem parceiros com \n\rTipo de Faturamento "
                                      "Semanal, Quinzenal ou Mensal.\n\rDeseja realmente continuar o faturamento?"),
                       ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    return;
  }
}

void TfrmSelPed::ValidaRateioFrete(const QList<qint64>& notas) {
  TDmTSI& dm = DmTSI();
  TdmOrdemCarga& ordens = RegistroDmOrdemCarga::Instancia();
  QSet<QPair<qint64, qint64>> vistas;
  QList<qint64> semRateio;
  for (qint64 n : notas) {
    const TPedidoChecagem p = LePedido(dm.dba, n);
    if (p.ordemCarga == 0) continue;
    const QPair<qint64, qint64> chave{p.codEmp, p.ordemCarga};
    if (vistas.contains(chave)) continue;
    vistas.insert(chave);
    if (!ordens.FreteRateado(static_cast<int>(p.codEmp), p.ordemCarga)) semRateio << p.ordemCarga;
  }
  if (!semRateio.isEmpty()) throw Exception(pedidos::MensagemRateioFrete(semRateio));
}

void TfrmSelPed::ComBotaoFaturamento(const std::function<void()>& acao) {
  btnFaturamento->setEnabled(false);
  struct Atualiza {
    TfrmSelPed* s;
    ~Atualiza() { s->AtualizaBotoesFaturamento(); }
  } atualiza{this};
  acao();
}

void TfrmSelPed::popFaturamentoClick() {
  if (!DireitoFaturar) return;
  ComBotaoFaturamento([this] {
    if (!TemDados(queSel)) return;
    TdmFaturamento& fat = DmFaturamento(DmTSI());
    // The billing module's stock mode lasts this run only.
    struct Modos {
      TdmFaturamento& f;
      ~Modos() { f.FaturandoProdutosEstoque = false; }
    } modos{fat};
    ValidaFaturamento();
    const TDateTime data = PedeDataFaturamento(btnFaturamento->objectName());
    fat.FaturandoProdutosEstoque = FatEstoque;
    Faturar(true, false, true, data);
  });
}

void TfrmSelPed::btnFaturamentoClick() { popFaturamentoClick(); }

void TfrmSelPed::btnFaturarClick() {
  if (TemDados(queSel)) ValidaFaturamento();
  TfrmSelecao::btnFaturarClick();
}

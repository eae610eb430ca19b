// The order selection's pre-invoicing checks and its invoicing entries.
#include <QPushButton>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/security/dmQuantTitVenc.h"
#include "base/security/frmLiberacoesPendentes.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IDmOrdemCarga.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

void TfrmSelPed::ValidaFaturamento() {
  if (!TemDados(queSel)) return;
  TDmTSI& dm = DmTSI();
  const QList<qint64> notas = NotasMarcadas();
  if (ExibMotBloq || ValPedAtraso) {
    TdmAtrasoComercial& atraso = DmAtraso();
    if (ExibMotBloq)
      for (qint64 n : notas)
        atraso.ValidaParceiro(QStringLiteral("N"), static_cast<int>(conv::Inteiro(DadosPedido(n), "CODPARC")), n);
    if (ValPedAtraso)
      for (qint64 n : notas) {
        const QVariantMap p = DadosPedido(n);
        atraso.ValidaParceiro(conv::Texto(p, "VALIDAATRASO"), static_cast<int>(conv::Inteiro(p, "CODPARC")), n);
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
    double lidoLimite = 0, lidoVencidos = 0;
    QString mensagem;
    DmQuantTitVenc().VerificaTitulosVencidos(conv::Inteiro(DadosPedido(n), "CODPARC"), lidoLimite, lidoVencidos, mensagem);
    if (mensagem.isEmpty()) continue;
    if (!LiberacaoLimites) throw Exception(mensagem);
    // A release of event 22 above the partner's limit replaces it.
    const auto lib = conv::Linhas(dm.dba,
                                  QStringLiteral("SELECT VLRLIBERADO, VLRATUAL FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                                 " AND TABELA = 'TGFCAB' AND EVENTO = 22"),
                                  conv::Nota(n));
    // Compared and passed on as decimals, as the release stores them.
    num::Decimal limite = num::Dec(lidoLimite);
    const num::Decimal vencidos = num::Dec(lidoVencidos);
    if (!lib.isEmpty()) limite = std::max(limite, conv::Quantia(lib.first().value(QStringLiteral("VLRLIBERADO"))));
    if (limite < vencidos) {
      if (SolicitaLiberacao) {
        SolicitaLiberacao(n, limite, vencidos);
      } else {
        TfrmSolicitLibLimite s(this);
        s.SolicitarLiberacao(n, 22, QStringLiteral("TGFCAB"), vencidos, limite, num::Decimal());
      }
      throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
    }
  }
}

void TfrmSelPed::ValidaTipoFaturamento(const QList<qint64>& notas) {
  for (qint64 n : notas) {
    if (conv::Texto(DadosPedido(n), "TIPOFATUR") == QLatin1String("L")) continue;
    if (ui::MessageDlg(QStringLiteral("Entre os pedidos selecionados, existem parceiros com \n\rTipo de Faturamento "
                                      "Semanal, Quinzenal ou Mensal.\n\rDeseja realmente continuar o faturamento?"),
                       ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    return;
  }
}

void TfrmSelPed::ValidaRateioFrete(const QList<qint64>& notas) {
  TdmOrdemCarga& ordens = RegistroDmOrdemCarga::Instancia();
  QSet<QPair<qint64, qint64>> vistas;
  QList<qint64> semRateio;
  for (qint64 n : notas) {
    const QVariantMap p = DadosPedido(n);
    const qint64 codEmp = conv::Inteiro(p, "CODEMP"), ordemCarga = conv::Inteiro(p, "ORDEMCARGA");
    if (ordemCarga == 0) continue;
    const QPair<qint64, qint64> chave{codEmp, ordemCarga};
    if (vistas.contains(chave)) continue;
    vistas.insert(chave);
    if (!ordens.FreteRateado(static_cast<int>(codEmp), ordemCarga)) semRateio << ordemCarga;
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

namespace {
namespace frmSelPedFaturamento {

// The billing module's modes last one run only, whatever happens.
struct Modos {
  TdmFaturamento& f;
  ~Modos() {
    f.FaturandoProdutosEstoque = false;
    f.DeixandoPendente = false;
    f.AgrupandoBoleto = false;
    f.AgruparParceiroDiv = false;
  }
};

}  // namespace frmSelPedFaturamento
}  // namespace

using frmSelPedFaturamento::Modos;

void TfrmSelPed::popFaturamentoClick() {
  if (!DireitoFaturar) return;
  if (FatEstoque) {
    popFatEmEstoqueClick();
    return;
  }
  ComBotaoFaturamento([this] {
    if (!TemDados(queSel)) return;
    ValidaFaturamento();
    const TDateTime data = PedeDataFaturamento(btnFaturamento->objectName());
    Faturar(true, false, true, data);
  });
}

void TfrmSelPed::popFaturarDiretoComoDanfeSegurancaClick() {
  struct Desliga {
    bool& b;
    ~Desliga() { b = false; }
  } desliga{DanfeSeguranca};
  DanfeSeguranca = true;
  btnFaturamentoClick();
}

void TfrmSelPed::popFaturarAgrupandoBoletoClick() {
  if (!DireitoFaturar) return;
  TdmFaturamento& fat = DmFaturamento(DmTSI());
  Modos modos{fat};
  fat.AgrupandoBoleto = true;
  popFaturamentoClick();
}

void TfrmSelPed::popFaturarDestinatarioClick() {
  if (!DireitoFaturar || !TemDados(queSel)) return;
  ValidaAgrupamentoDestinatario();
  ComBotaoFaturamento([this] {
    ValidaFaturamento();
    const TDateTime data = PedeDataFaturamento(popFaturarDestinatario->objectName());
    Faturar(true, true, true, data);
  });
}

void TfrmSelPed::popFatEmEstoqueClick() {
  if (!DireitoFaturar) return;
  ComBotaoFaturamento([this] {
    if (!TemDados(queSel)) return;
    TdmFaturamento& fat = DmFaturamento(DmTSI());
    Modos modos{fat};
    ValidaFaturamento();
    const TDateTime data = PedeDataFaturamento(popFatEmEstoque->objectName());
    fat.FaturandoProdutosEstoque = true;
    Faturar(true, false, true, data);
  });
}

void TfrmSelPed::popFatAgrupParcDivClick() {
  if (!DireitoFaturar) return;
  ComBotaoFaturamento([this] {
    if (!TemDados(queSel)) return;
    TdmFaturamento& fat = DmFaturamento(DmTSI());
    Modos modos{fat};
    fat.AgruparParceiroDiv = true;
    ValidaFaturamento();
    const TDateTime data = PedeDataFaturamento(popFatAgrupParcDiv->objectName());
    Faturar(true, false, true, data);
  });
}

void TfrmSelPed::popFatServTotalClick() {
  if (!DireitoFaturar || !queSel->Active()) return;
  btnFaturar->setEnabled(false);
  struct Habilita {
    TfrmSelPed* s;
    ~Habilita() {
      s->btnFaturar->setEnabled(s->DireitoFaturar && TemDados(s->queSel));
      s->AtualizaBotoesFaturamento();
    }
  } habilita{this};
  if (!TemDados(queSel)) return;
  const QList<qint64> notas = NotasMarcadas();
  if (notas.size() > 1) throw Exception(QStringLiteral("Não preparado para mais de um pedido."));
  ValidaFaturamento();
  // Every pending item with a balance cut whole, except the services whose
  // product is invoiced whole, which keep their cut.
  DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG - COALESCE(QTDENTREGUE, 0)"
                                     " WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S' AND QTDNEG > COALESCE(QTDENTREGUE, 0)"
                                     " AND NOT (USOPROD = 'S' AND EXISTS (SELECT 1 FROM TGFPRO P WHERE P.CODPROD ="
                                     " TGFITE.CODPROD AND P.FATTOTAL = 'S'))"),
                      conv::Nota(notas.first()));
  TDateTime data = 0;
  if ((Letra == QLatin1Char('P') && ParamComerciais.DtCalcVenc != 0) || Letra == QLatin1Char('O'))
    data = PedeDataFaturamento(popFatServTotal->objectName());
  FaturarEAbrir(false, true, data);
}

void TfrmSelPed::btnFaturamentoClick() {
  if (btnFaturamento->property("Tag").toInt() == 2) popFatEmEstoqueDeixandoPendenteClick();
  else popFaturamentoClick();
}

void TfrmSelPed::popFatEmEstoqueDeixandoPendenteClick() {
  if (!DireitoFaturar) return;
  ComBotaoFaturamento([this] {
    if (!TemDados(queSel)) return;
    TdmFaturamento& fat = DmFaturamento(DmTSI());
    Modos modos{fat};
    if (FatEstPendConf) ValidaFaturamento();
    else ValidaTipoFaturamento(NotasMarcadas());
    const TDateTime data = PedeDataFaturamento(popFatEmEstoqueDeixandoPendente->objectName());
    fat.FaturandoProdutosEstoque = true;
    fat.DeixandoPendente = true;
    if (Marcadas().isEmpty()) MarcaLinha(queSel->RecNo() - 1);
    // Orders whose TOP closes them when invoiced with cut cannot stay pending.
    for (qint64 n : NotasMarcadas())
      if (conv::Texto(DadosPedido(n), "MARCARNAOPENDENTE") == QLatin1String("S"))
        throw Exception(QStringLiteral("Pedido número único: ") + QString::number(n) +
                        QStringLiteral(". Top marcada para marcar pedido não pendente ao faturar com corte. Não "
                                       "permitido faturar por esta opção: \"Faturar pelo Estoque deixando "
                                       "pendente...\"."));
    if (FatEstPendConf) Faturar(true, false, true, data);
    else FaturarEAbrir(false, true, data);
  });
}

void TfrmSelPed::btnFaturarClick() {
  if (TemDados(queSel)) ValidaFaturamento();
  TfrmSelecao::btnFaturarClick();
}

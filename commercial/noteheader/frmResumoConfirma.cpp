// The confirmation of a note from the header: the checks that may refuse it,
// the questions asked before anything is written, the confirmation itself
// through the note engine in one transaction (taxes, number, the engine's
// confirmation routine, cash movement), and the follow-ups once it is
// committed (electronic documents, printing, titles, e-mail, shipment note,
// purchase request, labels).
//
// Transactions: the confirmation begins a transaction of its own on the
// central connection (a savepoint when one is open) and commits it at the
// step "Commit" (or after printing when the TOP holds it until then); any
// failure before that rolls it back and leaves the note open. Its first
// act is to lock the note's header row and read it again: a note another
// user confirmed meanwhile is refreshed and nothing else happens, before a
// number is taken (the note is always locked before the counter).
#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/frmMsg_F12.h"
#include "base/security/metdreal.h"
#include "commercial/notes/ports/metasNota.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "print/frmFuncoesImpressao.h"

namespace {
namespace frmResumoConfirma {

using resumo::Int;
using resumo::MotorNotas;
using resumo::Texto;

}  // namespace frmResumoConfirma
}  // namespace

bool TfrmResumo::CodigoNaLista(const QString& lista, qint64 codigo) {
  return confirmacaoNota::CodigoNaLista(lista, codigo);
}

regrasConfirmacao::TNotaVista TfrmResumo::NotaVista() {
  return regrasConfirmacao::TNotaVista(*queTGFCAB, [this](const QString& c) { return CampoTOP(c); }, Letra());
}

regrasConfirmacao::TLiberacoes TfrmResumo::Liberacoes() {
  regrasConfirmacao::TLiberacoes l;
  l.Remove = [this](int evento) { RemoveLiberacao(evento); };
  l.Solicita = [this](qint64 nuNota, int evento, const QString& texto, const num::Decimal& base,
                      const num::Decimal& atual) {
    num::Decimal limite;
    return SolicitaLiberacao(nuNota, evento, texto, base, atual, limite);
  };
  l.SolicitaAte = [this](qint64 nuNota, int evento, const QString& texto, const num::Decimal& base,
                         const num::Decimal& atual, num::Decimal& limite) {
    return SolicitaLiberacao(nuNota, evento, texto, base, atual, limite);
  };
  l.Arquiva = [this](qint64 chave, int evento, const QString& tabela, const num::Decimal& atual,
                     const num::Decimal& limite) {
    TPedidoLiberacao p;
    p.NuChave = chave;
    p.Evento = evento;
    p.Tabela = tabela;
    p.VlrAtual = atual;
    p.VlrLimite = limite;
    ArquivaPedido(p);
  };
  return l;
}

void TfrmResumo::LigaConfirmacao() {
  for (QPushButton* b : {btnConfirmar, btnExpedicao}) {
    if (!b || b->property("LigadoConfirmacao").toBool()) continue;
    b->setProperty("LigadoConfirmacao", true);
    connect(b, &QPushButton::clicked, this, [this, b] { Protegido([this, b] { btnConfirmaClick(b); }); });
  }
}

// ---- helpers -----------------------------------------------------------------------------

void TfrmResumo::AvisaNumeroNota() {
  NumeroAvisado = frmResumoConfirma::Int(*queTGFCAB, "NUMNOTA");
  // The host is the nearest window above the header that takes messages.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (dynamic_cast<ui::TReceptorMensagens*>(w)) {
      ui::EnviaMensagem(w, ui::MSG_NUMERO_NOTA, this);
      return;
    }
}

void TfrmResumo::ImprimeBoletos() {
  TDmTSI* dm = Dm();
  if (!dm || CampoTOP(QStringLiteral("ATUALFIN")).toInt() == 0) return;
  const qint64 nuNota = NuNota();
  if (!TdmNumeracaoMotor::NotaTemFinanceiro(*dm, nuNota))
    throw Exception(QStringLiteral("Não encontramos nada no financeiro para ser impresso."));
  try {
    TdmNumeracaoMotor* motor = frmResumoConfirma::MotorNotas();
    // Nothing printed is said, with what each title lacks.
    if (ImprimirBoletosNota(nuNota, motor ? motor->ImpressoraNota() : QString()) == 0)
      ui::ShowMessage(QStringLiteral("Nenhum boleto/duplicata foi impresso.\n") +
                      FuncoesImpressao().MotivosSemBoleto.join(QLatin1Char('\n')));
  } catch (const Exception&) {
    ui::ShowMessage(QStringLiteral("Não foi possível imprimir a(s) Boleta(s)/Duplicata(s)."));
    throw;
  }
}

// ---- the confirmation ----------------------------------------------------------------------

void TfrmResumo::btnConfirmaClick(QObject* sender) {
  TDmTSI* dm = Dm();
  if (!dm || CabecalhoVazio()) return;
  const qint64 nuNota = NuNota();
  const bool confirmadaNaTela = frmResumoConfirma::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L");
  bool transacaoIniciada = false;
  ConfirmadaAqui = false;
  try {
    ConfirmaPeloCabecalho(sender, transacaoIniciada);
    // A confirmation that went through says so, with the note's number.
    if (ConfirmadaAqui && !confirmadaNaTela && queTGFCAB->Active() && NuNota() == nuNota &&
        frmResumoConfirma::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L")) {
      const qint64 numero = frmResumoConfirma::Int(*queTGFCAB, "NUMNOTA");
      ui::ShowMessage(numero != 0 ? QStringLiteral("Nota confirmada com o número %1.").arg(numero)
                                  : QStringLiteral("Nota confirmada."));
    }
  } catch (const Exception&) {
    // Another user confirmed the note while the checks before this
    // confirmation's own transaction ran: a check that writes the header or
    // an item then meets the confirmed note's guard. As when the note is
    // found confirmed before the transaction, the header is refreshed and
    // nothing is shown; any other failure goes on to the user.
    if (transacaoIniciada || confirmadaNaTela || dm->dba.InTransaction() ||
        !TdmNumeracaoMotor::NotaConfirmadaGravada(*dm, nuNota))
      throw;
    if (queTGFCAB->State() == db::DataSetState::Edit) queTGFCAB->Cancel();
    ReabreCabecalho();
  }
}

void TfrmResumo::ConfirmaPeloCabecalho(QObject* sender, bool& transacaoIniciada) {
  TDmTSI* dm = Dm();
  TdmNumeracaoMotor* motor = frmResumoConfirma::MotorNotas();
  if (!dm || !motor || CabecalhoVazio()) return;
  db::DataSet& cab = *queTGFCAB;
  const QChar letra = Letra();
  auto top = [this](const char* c) { return CampoTOP(QLatin1String(c)); };
  auto topInt = [this](const char* c) { return CampoTOP(QLatin1String(c)).toLongLong(); };

  EtapaConfirmacao.clear();
  NotasGeradas.clear();
  ConfirmadaAqui = false;
  ContaFaturamentoEscolhida = false;
  ContaFaturamento1 = ContaFaturamento2 = 0;
  ImprimeNaConfirmacao = NumeradaAqui = false;
  ConfirmacaoNFe = ConfirmacaoNFeDuasPartes = ConfirmacaoNFSe = false;

  // The request's questions and notices serve the checks below as well.
  confirmacaoNota::TPedidoConfirmacao pedido;
  pedido.Pergunta = [](const QString& texto) {
    return ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  };
  pedido.Etapa = [this](const QString& etapa) { EtapaConfirmacao = etapa; };
  pedido.Aviso = [](const QString& aviso) { ui::ShowMessage(aviso); };
  pedido.ErroNoCommit = [](qint64 numNota) {
    MostraMensagemF12(QStringLiteral("Erro no commit: ") + QString::number(numNota));
  };

  // The checks, in the header's order, each an engine rule over the note as
  // the window shows it; the window only asks and opens its windows.
  namespace regras = regrasConfirmacao;
  const regras::TNotaVista nota = NotaVista();
  const regras::TLiberacoes liberacoes = Liberacoes();
  // 1. and 2. Due dates counted from the entry/exit date.
  regras::ValidaDataEntradaSaida(*dm, nota);
  if (regras::RefazTitulosAntes(*dm, nota) && NotaFinanceiro) NotaFinanceiro->GeraFinanceiro();
  // 3. A confirmed note ignores the button.
  if (regras::ConfirmadaNaTela(nota)) return;
  // 4. A pending edit is posted with the posting rules.
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) cab.Post();
  const qint64 nuNota = NuNota();
  // 5. and 6.
  regras::ValidaModeloDocumento(*dm, nota, true);
  regras::ValidaLaudoHVI(*dm, nota);
  regras::ValidaCaixasDevolucao(nota);
  // 7. to 12. (the item tabs' lists read as they show them)
  regras::ValidaPrevisaoEntrega(*motor, nota);
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (itens)
      regras::ValidaConferenciaImpostosItens(*dm, nuNota, nota.Cab("TIPMOV"), nota.Top("CONFIMPOSTO"),
                                             nota.Top("CONFCFOP"),
                                             [itens] { return regras::ItensDaLista(itens->Itens()); });
  motor->ValidaEmpresaItens(nuNota);
  if (regras::ExigeConferenciaImpostos(*dm, nuNota, ImpostosConfirmados, CFOPConfirmado))
    regras::ValidaConferenciaImpostos(nuNota, liberacoes);
  regras::ValidaDireitoAlteracao(PodeIncluir(), PodeAlterar());
  if (ItensProdutos)
    regras::ValidaDataCritica(*dm, nuNota, nota.Cab("TIPMOV"), nota.Cab("RETDATACRITICA"),
                              [itens = ItensProdutos] { return regras::ItensDaLista(itens->Itens()); });
  // 13. Confirmed by another user meanwhile: the header is refreshed.
  if (TdmNumeracaoMotor::NotaConfirmadaGravada(*dm, nuNota)) {
    ReabreCabecalho();
    return;
  }
  // 14. and 15.
  regras::ValidaNumeracaoManual(nota);
  if (regras::FaltaDigital(nota)) {
    pedido.Aviso(QStringLiteral("A confirmação da nota, exige uma digital válida!"));
    return;
  }
  // 16. WMS entries confirm themselves after the entry check; one sent
  // waits for its receiving's conference.
  regras::ValidaEntradaWMS(*dm, nota);
  // 17. Agronomic prescriptions, where the header offers them.
  {
    QAction* receita = Entrada(QStringLiteral("Receituário Agronômico..."));
    regras::ValidaReceituarios(*dm, nuNota, receita && receita->isVisible());
  }
  // 18. and 19. Checks that must be finished first.
  if (regras::FaltaConferenciaCompra(*dm, nota)) {
    if (pedido.Pergunta(QStringLiteral("Não é possível confirmar a nota sem concluir a conferência. Deseja conferir?")))
      if (QAction* confere = Entrada(QStringLiteral("Conferência e Desmembramento..."))) confere->trigger();
    return;
  }
  regras::ValidaTransferenciaConferida(*dm, nota);
  // 20. A negotiation type by number of instalments: the types window, while
  // none was chosen in it.
  if (TiposNegociacao &&
      regras::EscolheTipoNegociacao(nota, CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toLongLong(),
                                    TiposNegociacao->TipoNegociacao()))
    if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações...")); tipos && tipos->isEnabled())
      popTiposdeNegociacoesClick();
  // 21. The TOP's release (event 18), unless it is asked last.
  if (!LeParamLogico(QStringLiteral("VALEVE18ULTIMO")))
    regras::ValidaTOPExigeLiberacao(*dm, nuNota, nota.Top("EXIGELIB") == QLatin1String("S"), Param().DescIndeniz,
                                    liberacoes);

  // 22. From here the header is locked; restored on every path.
  struct Trava {
    TfrmResumo& f;
    QList<QPair<QWidget*, bool>> botoes;
    explicit Trava(TfrmResumo& form) : f(form) {
      for (QWidget* b : {static_cast<QWidget*>(f.btnConfirmar), static_cast<QWidget*>(f.btnAprovacao),
                         static_cast<QWidget*>(f.btnRateio), static_cast<QWidget*>(f.btnRelatorio),
                         static_cast<QWidget*>(f.btnExpedicao), static_cast<QWidget*>(f.btnRecalculaCustos)})
        if (b) {
          botoes.append({b, b->isEnabled()});
          b->setEnabled(false);
        }
      f.Confirmando = true;
    }
    ~Trava() {
      for (const auto& [b, habilitado] : std::as_const(botoes)) b->setEnabled(habilitado);
      f.Confirmando = false;
      try {
        if (f.queTGFCAB->State() != db::DataSetState::Insert) f.dsSingleStateChange();
      } catch (...) {
      }
    }
  } trava(*this);

  // 23. and 24. Raw materials re-derived from their items, and, where they
  // are edited under the products, each one's store check run dry.
  if (LeParamLogico(QStringLiteral("EDITMPSOMPRECO")) && ItensMateriasPrimas) {
    if (pagItens && tbsMP) pagItens->setCurrentWidget(tbsMP);
    ItensMateriasPrimas->AtualizaMateriasPrimas();
  }
  if (ItensProdutos && ItensMateriasPrimas && LeParamInteiro(QStringLiteral("EDITMP")) == 1) {
    if (pagItens && tbsMP) pagItens->setCurrentWidget(tbsMP);
    ItensProdutos->ValidaMateriasPrimasNota();
  }
  LiberacaoPendente = false;
  ValidaAntesConfirmar(pedido.Pergunta);
  // 25. to 28. and the confirmation: the engine's one routine in the
  // header's order, with the window's own steps and questions.
  pedido.NuNota = nuNota;
  pedido.OrdemPassos = confirmacaoNota::Ordem::Cabecalho;
  pedido.StatusVisto = frmResumoConfirma::Texto(cab, "STATUSNOTA");
  pedido.Letra = letra;
  pedido.TemSubstituicao = contexto_.TemSubstituicao;
  confirmacaoNota::TPassosJanela& janela = pedido.Janela;
  janela.Recarrega = [this] { ReabreCabecalho(); };
  janela.PreparaNota = [this, dm, motor, nuNota, letra, &top, &topInt] {
    // Titles, apportionment, goals.
    popFinanceiroFreteClick(nullptr);
    const qint64 atualFin = topInt("ATUALFIN");
    if (atualFin != 0 && !TdmNumeracaoMotor::NotaTemFinanceiro(*dm, nuNota)) AtualizaFinanceiro();
    RateiaAutomaticamente();
    if (TdmNumeracaoMotor::ProvisionaOrcamento(QString(letra), frmResumoConfirma::Texto(*queTGFCAB, "PENDENTE"),
                                               top("TIPATUALFIN"), atualFin))
      RegistroDmMETAS::Instancia().AtualizaPrevisaoMetas(nuNota);
    // The on-line budget.
    motor->ValidaLiberacaoOrcamento(
        nuNota, {QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, nota não pode ser alterada.\r"
                                "Aguardando: "),
                 QStringLiteral("Aguardando \"%1\" liberar Limite p/Orçamento."), true});
    ValidaTOPSempreLiberacao();
    RegistroDmMETAS::Instancia().AtualizaMetasNota(nuNota);
    // The items linked to the partner's pending orders when an item tab
    // shows only those.
    if (QAction* liga = Entrada(QStringLiteral("Ligar a Nota com Pedidos"));
        liga && liga->isVisible() && liga->isEnabled() && ItensSoPedidosPendentes())
      popLigaNotaPedidoClick();
    EtapaConfirmacao = QStringLiteral("DistribuirJuroDescAutomatico");
    DistribuiJuroDesconto();
  };
  // The notes made before the transaction (each in a transaction of its
  // own; the engine removes them through the window when one fails).
  janela.ConferenciaCega = [this] { ConfereConferenciaCega(); };
  janela.DevolucaoLaudo = [this] { GeraDevolucaoLaudo(); };
  janela.FaturaPedidoFrete = [this](qint64 pedido, qint64 numNota, double dtNeg, const num::Decimal& vlrNota,
                                    const num::Decimal& vlrFrete, int codModDoc) {
    EtapaConfirmacao = QStringLiteral("Faturamento do Pedido de Frete.");
    const qint64 nota = FaturaPedidoFrete(pedido, numNota, dtNeg, vlrNota, vlrFrete, codModDoc);
    if (nota > 0) NotasGeradas += QString::number(nota) + QLatin1Char(',');
    return nota;
  };
  janela.ExcluiNotasGeradas = [this] { ExcluiNotasGeradas(NotasGeradas); };
  janela.LigaDevolucaoOrigem = [this] { LigaDevolucaoOrigem(); };
  janela.UsaOrcamento = [this] { UsaOrcamento(); };
  // A note without volumes gets its count (stored without the posting rules
  // and the after-post steps, inside the confirmation's transaction).
  janela.ContaVolumes = [this, &cab] {
    popRefazerQtdVolClick();
    if (cab.State() == db::DataSetState::Edit) {
      resumo::Marca semPosPost(PosPostDesligado);
      GravaCabecalhoSemRegras();
    }
  };
  janela.RecalculaKitICMS = [this, letra] {
    if (TemMateriaPrima && ParamComerciais.StEmBut && letra != QLatin1Char('D')) {
      EtapaConfirmacao = QStringLiteral("Kit Recalcular ICMS");
      RecalculaKitICMS();
    }
  };
  janela.NumeraNota = [this] {
    NumeraNota();
    NumeradaAqui = true;
  };
  janela.OfereceCompensacao = [this] { OfereceCompensacao(EtapaConfirmacao); };
  janela.CalculaCustos = [this] {
    for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
      if (itens) itens->CalculaCustosPrecos();
  };
  janela.ImprimeEtiquetas = [this] {
    if (ItensProdutos) ItensProdutos->ImprimeEtiquetasConfirmacao();
  };
  janela.DevolucaoAutorizacaoVenda = [this] { GeraDevolucaoAutorizacaoVenda(); };
  janela.EnviaPedidoWis = [this] { EnviaPedidoWis(); };

  confirmacaoNota::TResultadoConfirmacao resultado;
  // The follow-up of the header's request: the committed note shown, the
  // window's prints and windows.
  pedido.Seguimento = {.Cabecalho = true,
                       .PelaExpedicao = sender && ((btnExpedicao && sender == btnExpedicao) ||
                                                   sender->objectName() == QLatin1String("mnuImpExpedicao"))};
  janela.Confirmada = [this, &resultado, &trava] {
    ConfirmadaAqui = true;
    ImprimeNaConfirmacao = resultado.Imprime;
    ConfirmacaoNFe = resultado.NFe;
    ConfirmacaoNFeDuasPartes = resultado.NFeDuasPartes;
    ConfirmacaoNFSe = resultado.NFSe;
    trava.botoes.removeIf([this](const QPair<QWidget*, bool>& b) { return b.first == btnConfirmar; });
    btnConfirmar->setEnabled(false);
    ReabreCabecalho();
    HabilitaBotoes();
    AvisaNumeroNota();
  };
  janela.ImprimeBoletos = [this] { ImprimeBoletos(); };
  janela.ImprimeExpedicao = [this] { ImprimeExpedicao(); };
  janela.FaturaPedidosEntradaProducao = [this] { FaturaPedidosEntradaProducao(); };
  janela.ImprimeNotaAdicional = [this] { mnuImpAdicionalClick(btnConfirmar); };
  janela.InclusaoContinua = [this] {
    if (popInclusaoContinua && popInclusaoContinua->isChecked()) IniciaNovaNota();
  };
  auto limpa = [&]() {
    if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) {
      try {
        cab.Cancel();
      } catch (...) {
      }
    }
    ExcluiNotasGeradas(NotasGeradas);
    trava.botoes.removeIf([this](const QPair<QWidget*, bool>& b) { return b.first == btnConfirmar; });
    btnConfirmar->setEnabled(true);
    if (NumeradaAqui) ReabreCabecalho();
  };
  try {
    confirmacaoNota::Confirma(*motor, pedido, resultado);
  } catch (const Exception& e) {
    transacaoIniciada = resultado.TransacaoIniciada;
    // A failure before the confirmation's transaction goes on as it is, and
    // so does one of the follow-up: the note stays confirmed.
    if (!transacaoIniciada || resultado.Seguindo) throw;
    limpa();
    if (dynamic_cast<const EAbort*>(&e)) throw;
    const QString etapa = EtapaConfirmacao;
    QString texto = QStringLiteral(" Erro durante a confirmação: ");
    if (resultado.NumNota >= 1) texto += QString::number(resultado.NumNota) + QStringLiteral("\r") + QStringLiteral(" Local: ");
    texto += etapa + QStringLiteral("\r") + QStringLiteral(" ") + e.Message();
    MostraMensagemF12(texto);
    return;
  } catch (...) {
    transacaoIniciada = resultado.TransacaoIniciada;
    if (transacaoIniciada && !resultado.Seguindo) limpa();
    throw;
  }
  transacaoIniciada = resultado.TransacaoIniciada;
  if (resultado.AguardandoCTRC) {
    ReabreCabecalho();
    pedido.Aviso(QStringLiteral("Aguardando arquivo de retorno e-CTRC."));
  }
}

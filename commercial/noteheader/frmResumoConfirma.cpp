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
#include "base/exportaTexto.h"
#include "base/forms/frmMsg_F12.h"
#include "base/security/metdreal.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "commercial/notes/ports/metasNota.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "base/servicos/IDmSuvinil.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFrmConfGerCtrc.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "base/servicos/IFrmVarPrecoCentral.h"
#include "base/servicos/IFrmVendaCasada.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/filRecAgron.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/rotinasNotas.h"
#include "commercial/pricing/dmCotacao.h"
#include "commercial/pricing/dmCusto.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "print/frmFuncoesImpressao.h"

namespace {
namespace frmResumoConfirma {

using resumo::Campo;
using resumo::Int;
using resumo::MotorNotas;
using resumo::Num;
using resumo::Texto;

bool SemTexto(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}

}  // namespace frmResumoConfirma
}  // namespace

bool TfrmResumo::CodigoNaLista(const QString& lista, qint64 codigo) {
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 valor = parte.trimmed().toLongLong(&ok);
    if (ok && valor == codigo) return true;
  }
  return false;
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

void TfrmResumo::MostraVariacaoPrecos() {
  // Purchases that price the products under APRVARPNFCOMPRA: the sale
  // prices of the versions the confirmation's pricing wrote (dated with the
  // server's day) against the versions before them.
  TDmTSI* dm = Dm();
  if (!dm || Letra() != QLatin1Char('C') || !LeParamLogico(QStringLiteral("APRVARPNFCOMPRA")) ||
      CampoTOP(QStringLiteral("PRECIFICA")) != QLatin1String("S"))
    return;
  const std::unique_ptr<TfrmVarPrecoCentral> variacao = RegistroFrmVarPrecoCentral::Nova();
  if (!variacao->CalculaVariacoes(NuNota(), os::ToQDate(dm->DataServidor()))) return;
  if (ui::MessageDlg(QStringLiteral("Houve variação no preço de venda.\r\n\r\nDeseja visualizar os produtos com variação? "),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    variacao->Exibe();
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

  // 1. and 2. Due dates counted from the entry/exit date.
  const qint64 dtCalcVenc = LeParamInteiro(QStringLiteral("DTCALCVENC"));
  if (dtCalcVenc == 2 && frmResumoConfirma::SemTexto(cab, "DTENTSAI"))
    throw Exception(QStringLiteral("O campo Data de Ent./Saída é de preenchimento obrigatório."));
  if (dtCalcVenc == 2 && frmResumoConfirma::Texto(cab, "STATUSNOTA") == QLatin1String("A") && topInt("ATUALFIN") != 0 && NotaFinanceiro)
    NotaFinanceiro->GeraFinanceiro();
  // 3. A confirmed note ignores the button.
  if (frmResumoConfirma::Texto(cab, "STATUSNOTA") == QLatin1String("L")) return;
  // 4. A pending edit is posted with the posting rules.
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) cab.Post();
  const qint64 nuNota = NuNota();
  // 5. and 6.
  ValidaModeloDocumento();
  ValidaLaudoHVI();
  if (letra == QLatin1Char('D') && !DmEst().TemCaixas(nuNota, 0))
    throw Exception(QStringLiteral("Devolução sem caixas vinculadas, não pode ser confirmada."));
  // 7. to 12.
  if (letra != QLatin1Char('C') && top("PROVISENTREGA") == QLatin1String("S")) motor->ValidaPrevisaoEntrega(nuNota);
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (itens) itens->VerificaConferenciaImpostos();
  motor->ValidaEmpresaItens(nuNota);
  if ((ImpostosConfirmados || CFOPConfirmado) && TdmNumeracaoMotor::TemMotivosConferenciaImpostos(*dm, nuNota))
    ValidaConferenciaImpostos();
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (ItensProdutos) ItensProdutos->ValidaDataCritica();
  // 13. Confirmed by another user meanwhile: the header is refreshed.
  if (TdmNumeracaoMotor::NotaConfirmadaGravada(*dm, nuNota)) {
    ReabreCabecalho();
    return;
  }
  // 14. and 15.
  if (frmResumoConfirma::Int(cab, "NUMNOTA") == 0 && top("BASENUMERACAO") == QLatin1String("S"))
    throw Exception(QStringLiteral("Base de Numeração da TOP marcada para Manual e o número não foi informado."));
  if (top("AUTDIGITAL") == QLatin1String("S") && frmResumoConfirma::SemTexto(cab, "DIGITAL")) {
    ui::ShowMessage(QStringLiteral("A confirmação da nota, exige uma digital válida!"));
    return;
  }
  // 16. WMS entries confirm themselves after the entry check.
  const QString utilizaWMS = top("UTILIZAWMS");
  if (utilizaWMS != QLatin1String("N") && top("TIPATUALWMS") == QLatin1String("E") &&
      !LeParamLogico(QStringLiteral("CONFENTRMANWMS")) && RegistroDmWMS::Instancia().NotaTemItensWMS(nuNota))
    throw Exception(QStringLiteral(
        "'Atualização do WMS', na TOP, está configurada para 'Entrar', e isto não permite confirmação manual.\n"
        "A confirmação será automática após a conferência de entrada."));
  // An entry note confirmed by hand waits for its receiving's conference.
  if (utilizaWMS != QLatin1String("N") && top("TIPATUALWMS") == QLatin1String("E") &&
      RegistroDmWMS::Instancia().NotaEnviadaWMS(nuNota, QStringLiteral("E")))
    RegistroDmWMS::Instancia().ValidaConfirmacaoRecebimento(nuNota);
  // 17. Agronomic prescriptions.
  if (QAction* receita = Entrada(QStringLiteral("Receituário Agronômico...")); receita && receita->isVisible())
    TdmNumeracaoMotor::ValidaReceituarios(*dm, nuNota, TfilRecAgron::ContaItensReceituario(*dm, nuNota));
  // 18. and 19. Checks that must be finished first.
  const bool exigeConf = top("EXIGECONF") == QLatin1String("S") && frmResumoConfirma::Texto(cab, "APROVADO") == QLatin1String("N");
  if (LeParamLogico(QStringLiteral("CONFMULTCODBAR")) && exigeConf && frmResumoConfirma::Texto(cab, "TIPMOV") == QLatin1String("C")) {
    if (ui::MessageDlg(QStringLiteral("Não é possível confirmar a nota sem concluir a conferência. Deseja conferir?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      if (QAction* confere = Entrada(QStringLiteral("Conferência e Desmembramento..."))) confere->trigger();
    return;
  }
  if (LeParamLogico(QStringLiteral("EXIGECONFTRANSF")) && exigeConf)
    throw Exception(QStringLiteral("Transferência não conferida."));
  // 20. A negotiation type by number of instalments: the types window, while
  // none was chosen in it.
  if (CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toInt() != 0 && TiposNegociacao &&
      TiposNegociacao->TipoNegociacao() == 0 && topInt("ATUALFIN") != 0 && frmResumoConfirma::Num(cab, "VLRNOTA") != 0)
    if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações...")); tipos && tipos->isEnabled())
      popTiposdeNegociacoesClick();
  // 21. The TOP's release (event 18).
  if (!LeParamLogico(QStringLiteral("VALEVE18ULTIMO")))
    ValidaTOPExigeLiberacao(nuNota, top("EXIGELIB") == QLatin1String("S"));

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
  ValidaAntesConfirmar();
  // 25. to 28. and the confirmation: the engine's one routine in the
  // header's order, with the window's own steps and questions.
  confirmacaoNota::TPedidoConfirmacao pedido;
  pedido.NuNota = nuNota;
  pedido.OrdemPassos = confirmacaoNota::Ordem::Cabecalho;
  pedido.StatusVisto = frmResumoConfirma::Texto(cab, "STATUSNOTA");
  pedido.Letra = letra;
  pedido.TemSubstituicao = contexto_.TemSubstituicao;
  pedido.Pergunta = [](const QString& texto) {
    return ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  };
  pedido.Etapa = [this](const QString& etapa) { EtapaConfirmacao = etapa; };
  pedido.Aviso = [](const QString& aviso) { ui::ShowMessage(aviso); };
  pedido.ErroNoCommit = [](qint64 numNota) {
    MostraMensagemF12(QStringLiteral("Erro no commit: ") + QString::number(numNota));
  };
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
  // Steps that generate notes, each in a transaction of its own (a savepoint
  // inside an open one): a failure in any of them undoes its own writes,
  // removes every note generated so far and stops here.
  janela.NotasAntes = [this, dm, &cab, &top, &topInt, &transacaoIniciada] {
    try {
      ConfereConferenciaCega();
      GeraDevolucaoLaudo();
      if (top("EXIGEPEDFRET") == QLatin1String("S") && frmResumoConfirma::Texto(cab, "TIPFRETE") == QLatin1String("N") &&
          frmResumoConfirma::Num(cab, "VLRFRETE") != 0) {
        EtapaConfirmacao = QStringLiteral("Faturamento do Pedido de Frete.");
        db::Transaction frete(dm->dba);
        const qint64 nota = FaturaPedidoFrete(
            frmResumoConfirma::Int(cab, "NUNOTAPEDFRET"), frmResumoConfirma::Int(cab, "NUMNOTA"),
            cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime(), frmResumoConfirma::Num(cab, "VLRNOTA"),
            frmResumoConfirma::Num(cab, "VLRFRETE"), static_cast<int>(topInt("CODMODDOC")));
        if (nota > 0) NotasGeradas += QString::number(nota) + QLatin1Char(',');
        frete.Commit();
      }
    } catch (...) {
      ExcluiNotasGeradas(NotasGeradas);
      ui::ShowMessage(QStringLiteral("Confirmação interrompida."));
      throw;
    }
    transacaoIniciada = true;
  };
  janela.LigaDevolucaoOrigem = [this] { LigaDevolucaoOrigem(); };
  janela.UsaOrcamento = [this] { UsaOrcamento(); };
  // A note without volumes gets its count (stored without the posting rules
  // and the after-post steps, inside the confirmation's transaction).
  janela.ContaVolumes = [this, &cab] {
    if (frmResumoConfirma::Num(cab, "QTDVOL") != 0) return;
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
  janela.DevolucaoAutorizacaoVenda = [this, &cab] {
    const int codTipOper = static_cast<int>(frmResumoConfirma::Int(cab, "CODTIPOPER"));
    if (frmResumoConfirma::Texto(cab, "TIPMOV") == QLatin1String("V") &&
        CodigoNaLista(LeParamTexto(QStringLiteral("TOPFATNEGGRAO")), codTipOper))
      GeraDevolucaoAutorizacaoVenda();
  };
  janela.EnviaPedidoWis = [this] { EnviaPedidoWis(); };

  const int codTipOper = static_cast<int>(frmResumoConfirma::Int(cab, "CODTIPOPER"));
  confirmacaoNota::TResultadoConfirmacao resultado;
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
    // Told as a success only when this confirmation found the note open.
    ConfirmadaAqui = !resultado.ConfirmadaPorOutro;
  } catch (const EAbort&) {
    if (transacaoIniciada) limpa();
    throw;
  } catch (const Exception& e) {
    // A failure before the confirmation's transaction goes on as it is.
    if (!transacaoIniciada) throw;
    const QString etapa = EtapaConfirmacao;
    limpa();
    QString texto = QStringLiteral(" Erro durante a confirmação: ");
    if (resultado.NumNota >= 1) texto += QString::number(resultado.NumNota) + QStringLiteral("\r") + QStringLiteral(" Local: ");
    texto += etapa + QStringLiteral("\r") + QStringLiteral(" ") + e.Message();
    MostraMensagemF12(texto);
    return;
  } catch (...) {
    if (transacaoIniciada) limpa();
    throw;
  }
  ImprimeNaConfirmacao = resultado.Imprime;
  ConfirmacaoNFe = resultado.NFe;
  ConfirmacaoNFeDuasPartes = resultado.NFeDuasPartes;
  ConfirmacaoNFSe = resultado.NFSe;
  if (resultado.ConfirmadaPorOutro) return;
  if (resultado.AguardandoCTRC) {
    ReabreCabecalho();
    ui::ShowMessage(QStringLiteral("Aguardando arquivo de retorno e-CTRC."));
    return;
  }
  // 29. Committed and reloaded; the host learns the number.
  trava.botoes.removeIf([this](const QPair<QWidget*, bool>& b) { return b.first == btnConfirmar; });
  btnConfirmar->setEnabled(false);
  ReabreCabecalho();
  HabilitaBotoes();
  AvisaNumeroNota();
  // 30. and 31. Titles to write off, e-mails, bank slips.
  const bool documentoProprio = !ConfirmacaoNFeDuasPartes && !ConfirmacaoNFSe;
  if (documentoProprio) {
    RegistroBaixaTitulosNota::Instancia().BaixaTitulosNota(nuNota, true);
    motor->EnviaEmailNota(nuNota, nullptr, TFiltroEmailNota{}, true);
    if (CampoTipoNegociacao(QStringLiteral("EMITEBOLETA")).toString().trimmed() == QLatin1String("S") &&
        top("EMITEBOLETA") == QLatin1String("S"))
      ImprimeBoletos();
  }
  // 32. The expedition document.
  const bool pelaExpedicao =
      sender && ((btnExpedicao && sender == btnExpedicao) || sender->objectName() == QLatin1String("mnuImpExpedicao"));
  if (pelaExpedicao) {
    ImprimeExpedicao();
  } else {
    const qint64 exped1 = LeParamInteiro(QStringLiteral("TOPEXPEDAUT"));
    const qint64 exped2 = LeParamInteiro(QStringLiteral("TOPEXPEDAUT2"));
    if (codTipOper != 0 && (codTipOper == exped1 || codTipOper == exped2) &&
        (!LeParamLogico(QStringLiteral("VORDALINE")) || RegistroDmSuvinil::Instancia().NotaTemFormula(nuNota)))
      ImprimeExpedicao();
  }
  // The orders waiting for what this entry brought in.
  FaturaPedidosEntradaProducao();
  // 33. The additional note and the agronomic prescription.
  if (documentoProprio) {
    if (top("IMPNOTAADICIONAL") == QLatin1String("S")) mnuImpAdicionalClick(btnConfirmar);
    if (letra == QLatin1Char('V') && TdmNumeracaoMotor::ImprimeReceituarioAutomatico(*dm, nuNota))
      ImprimirReceituario(nuNota, true);
  }
  // 34. to 37.
  if (letra == QLatin1Char('C') && CodigoNaLista(LeParamTexto(QStringLiteral("TOPSCUSINDNOTA")), codTipOper))
    motor->Custo().AtualizaCustoItens(static_cast<int>(nuNota), false);
  MostraVariacaoPrecos();
  if (LeParamLogico(QStringLiteral("VENDACASADA")) && letra == QLatin1Char('P'))
    RegistroFrmVendaCasada::Instancia().ExibirVendasCasadas(nuNota, true);
  if (CodigoNaLista(LeParamTexto(QStringLiteral("TOPIMPETIQUETA")), codTipOper))
    RegistroFrmEtiqProduto::Instancia().Executa(10, QStringLiteral("(") + QString::number(nuNota) +
                                                        QStringLiteral(")"));
  // 38. The shipment note after a pause, or the stocked products and the
  // purchase request.
  if (documentoProprio) {
    const qint64 topRemessa = topInt("CODTIPOPERREM");
    if (topRemessa != 0) {
      TdmFaturamento& fat = DmFaturamento(*dm);
      if (fat.Espera) fat.Espera(1000);
      fat.GeraRemessa(nuNota, static_cast<int>(topRemessa));
      ReabreCabecalho();
    } else {
      if (top("FATESTCONF") == QLatin1String("S"))
        DmFaturamento(*dm).FaturaProdutosComEstoque(nuNota, static_cast<int>(topInt("CODTIPOPERDESTINO")));
      if (top("SOLCOMPRA") == QLatin1String("S")) {
        const qint64 solicitacao = motor->Cotacao().GeraSolicitacaoCompra(nuNota, true, true);
        if (solicitacao != 0)
          ui::ShowMessage(QStringLiteral("Foi gerada a Solicitação de Compra número: ") +
                          QString::number(solicitacao) + QStringLiteral("."));
      }
    }
  }
  // 39. to 42.
  if (letra == QLatin1Char('C')) RegistroFrmConfGerCtrc::Instancia().GeraCTRCNota(nuNota);
  if (popInclusaoContinua && popInclusaoContinua->isChecked()) IniciaNovaNota();
  RegistroDmPAF::Instancia().GravaMD5Nota(nuNota);
}

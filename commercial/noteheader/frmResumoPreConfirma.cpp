// Checks and preparations of a note before it is confirmed from the header:
// the fixed sequence of refusals, questions and liberation checks, the
// numbering, the fixed assets, the billing date and the compensation of
// titles. Every engine step is the note engine's own operation.
#include <cmath>
#include <optional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/security/metdreal.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "commercial/notes/regrasCabecalho.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "commercial/notes/regrasLiberacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/resumoLiberacoes.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "pricing/dmAvalFornec.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

#include <QToolButton>

namespace {
namespace frmResumoPreConfirma {

using resumo::Editando;
using resumo::Int;
using resumo::Marca;
using resumo::MotorNotas;
using resumo::Num;
using resumo::SemEventos;
using resumo::Texto;

// Thrown by both tax questions of step 8.22, so that a "no" to either one ends the confirmation
// with the same text.
const QString kCanceladaUsuario = QStringLiteral("Confirmação cancelada pelo usuário.");

}  // namespace frmResumoPreConfirma
}  // namespace

// Defined where reservarEstoque.h is included: delete needs the complete type to run the
// destructor.
void TfrmResumo::TApagaReservarEstoque::operator()(TReservarEstoque* r) const { delete r; }

// Built on the first call and kept in ReservarEstoque_, so later calls get the same object with
// its state. The first call dereferences Dm(), so it needs a data module; there is no fallback
// here as there is in ValidaAntesConfirmar.
TReservarEstoque& TfrmResumo::ReservarEstoque() {
  if (!ReservarEstoque_) ReservarEstoque_.reset(new TReservarEstoque(*Dm()));
  return *ReservarEstoque_;
}

// ---- the sequence before a confirmation -------------------------------------------------

void TfrmResumo::ValidaAntesConfirmar(const std::function<bool(const QString&)>& pergunta) {
  // The method returns nothing: a step refuses by throwing, and the steps after it do not run. The
  // header may already have been posted by then (steps 6 and 13), and this method does not undo
  // that. Keep the order when adding a step, because several of them read amounts or dates that an
  // earlier one has just changed.
  db::DataSet& cab = *queTGFCAB;
  namespace regras = regrasConfirmacao;
  // An empty callback converts to false, and the question then goes to the dialog. A caller that
  // passes its own function answers the questions put through pergunte; the date dialog of step 10
  // and the question in ValidaDataFaturamento do not go through it. The callback is held by
  // reference, so this lambda must not outlive the call.
  const auto pergunte = [&pergunta](const QString& texto) {
    return pergunta ? pergunta(texto) : ui::PerguntaSimNao(texto);
  };
  const regras::TLiberacoes liberacoes = Liberacoes();
  // What the release rules read beside the note, as the window is at each call.
  const auto cabecalhoLib = [this] { return LiberacoesDaNota().Cabecalho(); };
  TDmTSI* dm = Dm();
  // Both dm and motor can be null. The steps that need them are then skipped rather than refused,
  // so a new step has to make the same test before it dereferences either.
  TdmNumeracaoMotor* motor = frmResumoPreConfirma::MotorNotas();
  auto top = [this](const char* c) { return CampoTOP(QLatin1String(c)); };
  const qint64 nuNota = NuNota();
  // Cleared here because the steps below mostly just raise it. Step 7 assigns it first, and a true
  // value left from an earlier attempt would otherwise survive when there is no engine.
  LiberacaoPendente = false;
  // 1. Nothing of the last confirmation's overdue checks carries over.
  regrasCabecalho::IniciaConfirmacao();

  const regras::TNotaVista nota = NotaVista();
  // 2. and 3. The note number against the TOP's numbering.
  regrasConfirmacao::ValidaNumeroNota(nota);
  // 4. A carrier required by the TOP (or given by the note's load order).
  if (dm) regrasConfirmacao::ValidaTransportadoraExigida(*dm, nota);
  // 5.
  regrasConfirmacao::ValidaCupomAdiaEstoque(nota);
  // 6. Pending item edits end; the header is posted (checking its
  // negotiation type when the TOP asks it at confirmation).
  FechaEdicaoDetalhes();
  // Many of the steps below get just the note number, so values still in edit would not reach
  // them. That is why the pending edits are posted before those checks start. A header in Browse
  // has nothing to post and passes through.
  if (frmResumoPreConfirma::Editando(cab)) {
    if (top("VALTIPNEGOCCONF") == QLatin1String("S")) {
      frmResumoPreConfirma::Marca m(ValidandoTipoNegociacao);
      cab.Post();
    } else {
      cab.Post();
    }
  }
  // 7. Payment-type authorisation.
  if (motor) LiberacaoPendente = motor->ValidarTipNegoc(nuNota, nullptr);

  const QString complemento = top("COMPLEMENTO");
  const bool complementar = complemento == QLatin1String("S") || complemento == QLatin1String("A");
  // With COMPLEMENTO "S" or "A" the whole of step 8 is skipped, and so are the titles and fixed
  // assets of step 14. Serial numbers, dates, the post of step 13 and steps 15 and 16 still run
  // for those notes.
  if (!complementar) {
    // 8.1
    if (regrasCabecalho::NotaSemItens(dm, NuNota(), cab.State() == db::DataSetState::Insert, [this] { return ListasComItens(); }))
      throw Exception(QStringLiteral("Não é possível confirmar sem Produtos/Serviços/Mat.Prima!"));
    // 8.2 An order's daily capacity in cubic metres.
    if (dm) regrasCabecalho::ValidaCapacidadeM3(nota);
    // 8.3 Freight.
    const QString cifFob = frmResumoPreConfirma::Texto(cab, "CIF_FOB");
    // Only "C" takes the first branch. Any other value, an empty one included, is checked by the
    // FOB rule and loses liberation 12.
    if (cifFob == QLatin1String("C")) {
      if (dm) regras::ValidaMinimoCIF(*dm, nota, num::Dec(Param().MinimoCif), liberacoes);
    } else {
      // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
      // while the window around it is not shown, and the rule would then get a different answer
      // for the same note.
      regrasConfirmacao::ValidaTransportadoraFOB(nota, spbTransporte && !spbTransporte->isHidden());
      RemoveLiberacao(12);
    }
    // 8.4
    if (dm) {
      regrasCabecalho::ValidaLimiteRefrigerante(*dm, NuNota());
      regrasCabecalho::ValidaBonificacao(*dm, nota);
    }
    // 8.5 Supplier evaluation of purchases.
    if (dm && (Letra() == QLatin1Char('C') || Letra() == QLatin1Char('O'))) {
      TdmAvalFornec aval(*dm);
      aval.AvaliaFornecedor(static_cast<int>(frmResumoPreConfirma::Int(cab, "CODPARC")), static_cast<int>(nuNota), false, 0, 0, 0);
    }
    // 8.6 Laboratory reports.
    if (top("CONTLAUDOSINT") == QLatin1String("S") && dm) {
      // The note's checks, once for each product with internal reports.
      const bool exigeLaudo = top("EXIGELAUDO") == QLatin1String("S");
      // Only the length of this list is used below, because the report check takes the note and no
      // product. Three products give three calls, an empty list gives none.
      const QList<int> produtos = TdmNumeracaoMotor::ProdutosLaudoInterno(*dm, nuNota);
      for (qsizetype i = 0; i < produtos.size(); ++i)
        regras::ValidaLaudoMateriaPrima(*dm, nuNota, exigeLaudo, liberacoes);
      // Tested after the first pass, so liberations the note has by then count. Three products
      // then make three more calls, six in all.
      if (TdmNumeracaoMotor::NotaTemLiberacoes(*dm, nuNota))
        for (qsizetype i = 0; i < produtos.size(); ++i)
          regras::ValidaLaudoMateriaPrima(*dm, nuNota, exigeLaudo, liberacoes);
    } else {
      // Also reached when CONTLAUDOSINT is "S" but there is no data module; in that case just the
      // engine's check for refused liberations can run.
      if (dm) regrasCabecalho::ValidaLaudoNota(*dm, nota);
      if (motor) motor->VerificaLiberacaoReprovada(nuNota);
    }
    // 8.7
    if (dm) regrasCabecalho::ValidaLoteControle(*dm, nota);
    // 8.8 The company's accompanying TOP skips the value, partner and
    // liberation checks.
    const bool acompanhamento = dm && regras::TOPAcompanhamento(*dm, nota);
    // The exception of 8.15 is inside this block too. For an accompanying TOP a flag raised in
    // step 7 therefore stays set without stopping the sequence here.
    if (!acompanhamento) {
      // 8.9 Single-interval budgets.
      if (contexto_.TemIntervaloUnico && motor)
        motor->Orcamento().ValidaIntervaloUnicoNota(static_cast<int>(frmResumoPreConfirma::Int(cab, "CODTIPOPER")), nuNota);
      // 8.10
      if (!DmEst().EhNFComplementar(nuNota) && dm &&
          regras::PrazoContratoPendente(*dm, nota, ParamCarga.ExigLibCtCpa, liberacoes))
        LiberacaoPendente = true;
      // 8.11
      if (dm)
        for (const bool minimo : {true, false})
          regras::ValidaLimiteTipoNegociacao(*dm, nota, minimo, ValorItensBonificados(), liberacoes);
      if (dm) {
        // cabecalhoLib() is called again for each rule instead of being kept in a variable, so a
        // rule does not work from header values read before the previous one ran.
        regrasLiberacao::ValidaLucroMinimo(*dm, nota, cabecalhoLib(), liberacoes);
        regrasLiberacao::ValidaMargemMinima(*dm, nota, cabecalhoLib(), liberacoes);
        regrasLiberacao::ValidaDescontoNota(*dm, nota, cabecalhoLib(), liberacoes);
      }
      // 8.12 The item discount formula again.
      if (cab.State() == db::DataSetState::Edit && CampoTipoNegociacao(QStringLiteral("CODFORMDESCMAXITENS")).toInt() >= 1)
        for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
          if (i) i->RevalidaDescontoMaximo(27);
      // 8.13 Partner and credit checks.
      if (dm) {
        regrasLiberacao::VerificaDiasSemNegociar(*dm, nota, cabecalhoLib(), liberacoes,
                                                 frmResumoPreConfirma::Int(cab, "CODPARC"), true);
        regrasLiberacao::ValidaAtraso(*dm, nota, cabecalhoLib(), liberacoes, true,
                                      ParceiroAtrasoVerificado, LiberacaoPendente);
        regrasLiberacao::ValidaPrazos(*dm, nota, liberacoes);
        regrasLiberacao::ValidaLimiteCredito(*dm, nota, cabecalhoLib(), liberacoes);
      } else {
        // Without a data module the overdue check did not run, so no partner may stay remembered
        // as verified from an earlier attempt.
        ParceiroAtrasoVerificado = 0;
      }
      if (dm) regras::ValidaLimiteCreditoGrupoTitulo(*dm, nota, LeParamInteiro(QStringLiteral("VALLIMCRED")), liberacoes);
      regrasLiberacao::ValidaCreditoMedia(nota, liberacoes);
      // A pending liberation just raises the flag; the refusal comes once, in 8.15. The checks in
      // between that do not test the flag still run and can refuse the note first with their own
      // message.
      if (dm && regras::TitulosVencidosPendente(*dm, nota, liberacoes)) LiberacaoPendente = true;
      if (dm) {
        regras::ValidaDescontoBonificacao(*dm, nota, Param().DescBonif, liberacoes);
        regras::ValidaBonificacaoProjeto(*dm, nota, ParamCarga.ValLimProj, liberacoes);
      }
      // Item events: discounts (25, 27) and protective equipment (36, 37)
      // unanswered keep the note waiting.
      for (const int evento : {25, 27, 36, 37})
        if (!LiberacaoPendente && dm) LiberacaoPendente = regras::LiberacaoItensPendente(*dm, nuNota, evento);
      // The item events and the purchase checks form a chain in which the first pending answer is
      // enough. If event 27 is pending, events 36 and 37 are not queried, and neither this check
      // nor the history check of 8.14 runs.
      if (!LiberacaoPendente && dm)
        LiberacaoPendente = regras::LiberacaoCompraItensPendente(*dm, nota, [this] {
          if (ItensProdutos) ItensProdutos->VerificaLiberacoesSolicitacaoCompra();
        });
      if (Param().ValEve18Ultimo && dm)
        regras::ValidaTOPExigeLiberacao(*dm, nuNota, top("EXIGELIB") == QLatin1String("S"), Param().DescIndeniz,
                                        liberacoes);
      regras::ValidaAnaliseItens(nuNota, top("EXIGANALITENS"), liberacoes);
      if (motor) {
        motor->ValidaDescontoGrandeCarga(nuNota, 0);
        motor->ValidaFreteNegociado(nuNota, true, true);
        motor->ValidaTroca(nuNota, 0, 0, 0, QStringLiteral("Confirmacao"));
      }
      // 8.14 Purchase history liberations.
      if (!LiberacaoPendente && motor) {
        // A plain assignment loses nothing, because the flag is known to be false here. The header
        // is reopened straight after the engine's step, so the following steps work from the row
        // as stored; when something was already pending neither happens.
        LiberacaoPendente = motor->ValidaLiberacoesCompra(nuNota);
        ReabreCabecalho();
      }
      // 8.15
      if (LiberacaoPendente) throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
    }
    // 8.16
    regrasCabecalho::ValidaEntradaMinima(nota, conv::Quantia(CampoTipoNegociacao(QStringLiteral("PERCMINENTRADA"))),
                                [this] { return ValorEntradaNota(); },
                                [this](const QString& aviso) { ReabreTiposNegociacao(aviso); });
    // The due date is passed as a lambda that dereferences NotaFinanceiro, so the null test has to
    // stay outside the call.
    if (NotaFinanceiro)
      regras::ValidaPrimeiraParcela(nota, CampoTipoNegociacao(QStringLiteral("PRAZOMAXPRIPARC")).toLongLong(),
                                    Param().DtCalcVenc, [this] { return NotaFinanceiro->PrimeiroVencimento(NuNota()); });
    if (dm) {
      regras::ValidaTOPPedidoFrete(*dm, nota, ServFretTexto);
      regras::ValidaPedidoFrete(*dm, nota, ServFretTexto, ParamCarga.DataPedidosFrete, true);
    }
    // 8.17 Origin orders.
    if (motor) regrasConfirmacao::ValidaItemComOrigem(*motor, nota);
    if (top("EXIGECOTACAO") == QLatin1String("C") && dm) {
      // Created at the first confirmation that needs it and kept in the member, so later
      // confirmations from the same window reuse it.
      if (!LigaNotaPedido) LigaNotaPedido = new TdmLigaNotaPedido(*dm, this);
      LigaNotaPedido->LigaItensPedidos(nuNota, 0, static_cast<int>(frmResumoPreConfirma::Int(cab, "CODPARC")), frmResumoPreConfirma::Texto(cab, "TIPMOV"), false, false);
    }
    // 8.18
    if (motor) {
      motor->ValidaFormulaRevenda(nuNota);
      motor->ValidaComponentes(nuNota, 0);
      // The lot dates are checked when the TOP brings stock in ("E", shown as "Entrada" in the TOP
      // lookup) or when ATUALESTMP is 1. An unset ATUALESTMP converts to 0 and does not count.
      if (top("ATUALEST") == QLatin1String("E") || top("ATUALESTMP").toInt() == 1)
        motor->ValidaDataValidadeLotes(nuNota);
    }
    // 8.19 Boleto fee.
    const bool isentoTaxa = queTGFCPL && queTGFCPL->Active() &&
                            frmResumoPreConfirma::Texto(*queTGFCPL, "ISENTOTAXAMINBOLETA") == QLatin1String("S");
    // An empty result and a fee of 0 are different cases. Empty, which is also the result without
    // an engine, leaves VLRJURO alone; 0 enters the block and is written, replacing an amount
    // stored earlier.
    if (const std::optional<double> devida =
            motor ? regras::TaxaBoletaDevida(*motor, nota, LeParamLogico(QStringLiteral("TAXBOLNOT")), acompanhamento,
                                             isentoTaxa)
                  : std::nullopt) {
      const double taxa = *devida;
      {
        regras::ValidaTaxaBoleta(taxa != 0, CampoTipoNegociacao(QStringLiteral("TIPJURO")).toString(),
                                 CampoTipoNegociacao(QStringLiteral("TIPTAXA")).toString());
        // Step 6 posted the header, so it is usually in Browse here, and a field can be written
        // only in an edit state. An edit already open is continued. The change stays unposted
        // until a later post, at the latest the one in step 13.
        if (cab.State() == db::DataSetState::Browse) cab.Edit();
        {
          // The inner block ends the life of m right after the assignment, so the discount and
          // ICMS steps below run without it.
          frmResumoPreConfirma::Marca m(AtribuindoJuro);
          cab.FieldByName(QStringLiteral("VLRJURO")).SetAsFloat(taxa);
        }
        // The field gets the text it already holds, so the discount itself does not change; the
        // point is the handling that the assignment sets off, now with the new VLRJURO. A missing
        // or zero discount has nothing to reapply.
        if (db::Field* desc = cab.FindField(QStringLiteral("VLRDESCTOT")); desc && desc->AsFloat() != 0)
          desc->SetText(desc->AsString());
        // With CALCICMS "G" the whole note is recalculated in 8.20 just below, so the partial
        // calculation is left out.
        if (top("CALCICMS") != QLatin1String("G")) CalculaICMSSeguroEmbalagem();
      }
    }
    // 8.20
    if (top("CALCICMS") == QLatin1String("G")) RecalculaNota();
    // 8.21
    AplicaRetencaoMensal();
    // 8.22 Tax questions.
    if (regras::SubstituicaoNegativa(nota) &&
        !pergunte(QStringLiteral("Atenção!!! Valor da Subst. Tributátia Negativo.\rContinua com a confirmação?")))
      throw Exception(frmResumoPreConfirma::kCanceladaUsuario);
    // Both questions come after the fee, the recalculation and the withholding, since those change
    // the amounts being compared. The user is asked only when the rule holds; otherwise the &&
    // stops before the dialog.
    if (regras::BaseICMSAcimaDoTotal(nota, Familias().LadoVenda) &&
        !pergunte(QStringLiteral("Base do ICMS MAIOR que o TOTAL da nota.\rContinua com a confirmação?")))
      throw Exception(frmResumoPreConfirma::kCanceladaUsuario);
    if (dm) regras::ValidaValorParcelas(*dm, nota);
  }
  // 9. Serial numbers.
  if (motor) motor->ValidaSeriesNota(nuNota);
  // 10. Negotiation date against the server's.
  {
    const bool compra = Familias().LadoCompra;
    const bool ajusta = LeParamLogico(compra ? QStringLiteral("DTNEGSERVCPA") : QStringLiteral("DTNEGSERV"));
    const QDate dtNeg = os::ToQDate(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    // With Hoje at 10 May and DTNEG at 8 May, a sale with its setting off reaches the question,
    // while a purchase with its setting off is left alone. With the setting on, either one takes
    // the server's date without a question. The "Insumos" window is the exception: it is asked
    // even then, and only if the dates differ.
    if ((dtNeg != Hoje && !compra) || ajusta) {
      if (Titulo() != QLatin1String("Insumos") && ajusta) {
        AplicaDataServidor();
      } else if (dtNeg != Hoje) {
        const int r = ui::MessageDlg(
            QStringLiteral(
                "A data de negociação esta\r\ndiferente da data do servidor!\r\nSubstituir pela do servidor?"),
            ui::MsgDlgType::Confirmation, ui::mbYesNoCancel);
        // Cancel ends the confirmation, while "no" keeps the typed date and goes on.
        if (r == ui::mrCancel) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
        if (r == ui::mrYes) AplicaDataServidor();
      }
    }
  }
  // 11. Billing date.
  if (db::Field* fatur = cab.FindField(QStringLiteral("DTFATUR"))) {
    // This has to follow step 10, because the date copied below may have just been replaced by the
    // server's. ValidaDataFaturamento returns at once for a filled DTFATUR, so it has an effect
    // only for "Insumos" with an empty one. Any other note with an empty DTFATUR takes its
    // negotiation date.
    if (Titulo() == QLatin1String("Insumos") || !fatur->IsNull()) {
      ValidaDataFaturamento();
    } else {
      if (cab.State() == db::DataSetState::Browse) cab.Edit();
      fatur->SetValue(cab.FieldByName(QStringLiteral("DTNEG")).Value());
    }
  }
  // 12. Stock liberation, services and NF-e items.
  ValidaLiberacaoEstoque();
  if (motor) {
    motor->ValidaServicosNFSe(nuNota, 0);
    motor->ValidaItensNFe(nuNota);
    motor->ValidaModeloDocumentoNFe(nuNota);
  }
  // 13.
  if (frmResumoPreConfirma::Editando(cab)) cab.Post();
  // 14. Titles, prescriptions, fixed assets, protective equipment.
  if (!complementar) {
    // ATUALFIN is -1 for expenses and 1 for receipts, and both have their titles checked against
    // the total. With 0, or a text that does not convert to a number, the note must carry no
    // titles, so existing ones are removed.
    if (top("ATUALFIN").toInt() != 0) {
      if (NotaFinanceiro) NotaFinanceiro->ConfereTotal();
      if (dm) regrasCabecalho::ValidaValorCompensacao(*dm, nota, CompensacaoDaNota());
    } else if (NotaFinanceiro) {
      NotaFinanceiro->ExcluiFinanceiro();
    }
    if (dm) regrasCabecalho::ValidaReceitaOtica(*dm, nota);
    // Runs after the post of step 13, because AtualizaBensNota takes NUMNOTA and DTENTSAI from the
    // header and hands them to the engine.
    AtualizaBensNota();
    AtualizaEPINota();
    if (motor) {
      motor->ValidaDeclaracaoImportacao(nuNota);
      motor->ValidaDescontosPromocionais(nuNota);
    }
  }
  // 15. Ungrouping of boletos.
  if (motor) motor->DecideDesagrupamentoBoletos(nuNota, Letra() == QLatin1Char('D') || Letra() == QLatin1Char('E'));
  // 16. Lot validity of purchases.
  if (Letra() == QLatin1Char('C') && dm)
    regras::ValidaValidadeLotes(*dm, nuNota, LeParamInteiro(QStringLiteral("MINDIASVALENT")), liberacoes);
}

void TfrmResumo::AplicaRetencaoMensal() {
  db::DataSet& cab = *queTGFCAB;
  // Cleared before the first return, so a note without monthly taxes, or one with nothing to
  // withhold, does not keep the amount of an earlier attempt.
  ValorRetidoFonte = 0;
  if (!Impostos().TemImpostoMensal()) return;
  // The totals recomputed now: a withholding already stored for the note is
  // in them, one rolled back with a failed attempt is not.
  RecalculaTotais(false, false);
  // Must be read after RecalculaTotais. Taking VLRNOTA from the header instead could deduct the
  // withholding twice, since that field may already hold the net value of an earlier run.
  const double valor = ValorNotaCalculado;
  const double retido = Impostos().CalculaRetencaoMensalNota(NuNota(), static_cast<int>(frmResumoPreConfirma::Int(cab, "CODEMP")), valor,
                                                             static_cast<int>(frmResumoPreConfirma::Int(cab, "CODTIPOPER")),
                                                             static_cast<int>(frmResumoPreConfirma::Int(cab, "CODPARC")));
  // With nothing to withhold the header is not put into edit and VLRNOTA keeps its value.
  if (retido <= 0) return;
  ValorRetidoFonte = retido;
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  db::Field& vlrNota = cab.FieldByName(QStringLiteral("VLRNOTA"));
  frmResumoPreConfirma::SemEventos semEvento(&vlrNota, true, false);
  // The net value is rounded to cents, halves away from zero. A total of 1234.56 with 18.5184
  // withheld gives 1216.0416, stored as 1216.04. ValorRetidoFonte keeps the unrounded 18.5184.
  // semEvento lives until the end of the method and so covers this write.
  vlrNota.SetAsFloat(std::round((valor - retido) * 100) / 100);
}

// ---- billing date --------------------------------------------------------------------------

void TfrmResumo::ValidaDataFaturamento() {
  db::DataSet& cab = *queTGFCAB;
  db::Field* fatur = cab.FindField(QStringLiteral("DTFATUR"));
  // Acts only on an empty DTFATUR with DTCALCVENC at 1. The negotiation date then decides: later
  // than Hoje refuses, earlier asks first, equal fills in Hoje without a word.
  if (!fatur || !fatur->IsNull() || LeParamInteiro(QStringLiteral("DTCALCVENC")) != 1) return;
  const QDate dtNeg = os::ToQDate(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  // Built from year, month and day alone, so the stored billing date carries no time of day.
  const TDateTime hoje = os::EncodeDate(Hoje.year(), Hoje.month(), Hoje.day());
  if (dtNeg > Hoje) {
    ui::ShowMessage(QStringLiteral(
        "A data de Faturamento não foi preenchida e a \ndata do servidor é inferior a data de Negociação.\n"
        "Preencha a data de Faturamento com uma data\nmaior ou igual a data de Negociação."));
    // The user has already read the reason in the message above, so the exception carries no text
    // of its own.
    throw EAbort();
  }
  if (dtNeg < Hoje &&
      !ui::PerguntaSimNao(QStringLiteral("Vamos colocar a data de Hoje na data de Faturamento!\r\nIsto fará "
                                         "com que os vencimentos do Financeiro sejam refeitos.\r\nContinua?")))
    throw EAbort();
  // The edit starts only after the question was accepted; a refusal leaves the state of the header
  // as it was.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  fatur->SetAsDateTime(hoje);
}

// ---- fixed assets --------------------------------------------------------------------------

void TfrmResumo::AtualizaBensNota() {
  const QString atualBem = CampoTOP(QStringLiteral("ATUALBEM"));
  TdmNumeracaoMotor* motor = frmResumoPreConfirma::MotorNotas();
  // An empty ATUALBEM counts as "N": the TOP does not touch fixed assets, and not even the
  // validation below runs.
  if (!motor || atualBem.isEmpty() || atualBem == QLatin1String("N")) return;
  const qint64 nuNota = NuNota();
  motor->ValidaImobilizado(nuNota);
  // "C", "B" and "1" all register the purchase, and the flag passed to the engine is true for "C"
  // alone. "E" writes the assets off. Any other value has had the validation above and nothing
  // more.
  if (atualBem == QLatin1String("C") || atualBem == QLatin1String("B") || atualBem == QLatin1String("1"))
    motor->AtualizaCompraBens(nuNota, frmResumoPreConfirma::Int(*queTGFCAB, "NUMNOTA"), atualBem == QLatin1String("C"),
                              queTGFCAB->FieldByName(QStringLiteral("DTENTSAI")).AsDateTime());
  else if (atualBem == QLatin1String("E"))
    motor->BaixaBens(nuNota);
}

// ---- numbering -----------------------------------------------------------------------------

void TfrmResumo::NumeraNota(std::optional<qint64> numero) {
  db::DataSet& cab = *queTGFCAB;
  TDmTSI* dm = Dm();
  // 1. The header's post handlers stay out meanwhile.
  struct Desliga {
    db::DataSet& d;
    db::DataSetEvent antes, depois;
    explicit Desliga(db::DataSet& ds) : d(ds), antes(std::move(ds.BeforePost)), depois(std::move(ds.AfterPost)) {
      // A moved-from std::function is left in an unspecified state, so the handlers are emptied
      // explicitly. While they are out, the Post below does not start queTGFCABAfterPost with its
      // titles, stock and recalculations.
      d.BeforePost = nullptr;
      d.AfterPost = nullptr;
    }
    // Runs on the error path too. desliga is declared before the transaction and outside the try,
    // so the handlers come back only after the commit or rollback and after any cancel.
    ~Desliga() {
      d.BeforePost = std::move(antes);
      d.AfterPost = std::move(depois);
    }
  } desliga(cab);
  // The number and the header row are written in one transaction, the
  // caller's or one of its own, so that the counter stays locked until the
  // note holds its number.
  std::optional<db::Transaction> t;
  // Without a data module t stays empty: the number is still written and posted, but there is no
  // commit or rollback here.
  if (dm) t.emplace(dm->dba);
  try {
    if (cab.State() == db::DataSetState::Browse) cab.Edit();
    // 2.
    qint64 numNota = 0;
    // A number given by the caller is used as it is; the engine is not asked and the TOP's
    // numbering is not read, so this path also works without an engine.
    if (numero) {
      numNota = *numero;
    } else {
      TdmNumeracaoMotor* motor = frmResumoPreConfirma::MotorNotas();
      // Thrown inside the try, so the edit opened above is cancelled before the error reaches the
      // caller.
      if (!motor) throw Exception(QStringLiteral("Numeração de notas indisponível."));
      auto top = [this](const char* c) { return CampoTOP(QLatin1String(c)); };
      numNota = motor->ProximoNumeroNota(
          frmResumoPreConfirma::Int(cab, "NUMNOTA"), top("BASENUMERACAO"), top("TIPONUMERACAO"), QString::number(frmResumoPreConfirma::Int(cab, "CODTIPOPER")),
          top("VALIDADATA"), cab.FieldByName(QStringLiteral("SERIENOTA")).AsString(),
          static_cast<int>(frmResumoPreConfirma::Int(cab, "CODEMP")), top("CODMODNF").toInt(), static_cast<int>(frmResumoPreConfirma::Int(cab, "CODPARC")),
          top("CODMODDOC").toInt(), cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    }
    cab.FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(numNota);
    cab.Post();
    // The commit comes after the Post. Committing between the two would release the counter while
    // the note still lacked its number, and a failed Post would then leave a used number without a
    // note.
    if (t) t->Commit();
  } catch (...) {
    if (t) t->Rollback();
    // A failed Post leaves the row in edit with the new number in it. Cancelling drops that value,
    // so a later post cannot store a number whose transaction was rolled back.
    if (frmResumoPreConfirma::Editando(cab)) CancelaSemEvento();
    throw;
  }
  // 3. The NF-e access key is the electronic-invoice module's: its
  // interface builds none here, so the key stays as it is.
}

// ---- compensation --------------------------------------------------------------------------

void TfrmResumo::OfereceCompensacao(QString& captionConfirmacao) {
  const qint64 nuNota = NuNota();
  // The registry is asked first and Instancia() is called only when a form is registered. Without
  // one a substitution note still gets the new caption, but nothing is compensated.
  TfrmCompFDev* comp = RegistroFrmCompFDev::Registrado() ? &RegistroFrmCompFDev::Instancia() : nullptr;
  const qint64 topSubstituicao = LeParamInteiro(QStringLiteral("TOPSUBNOTA"));
  // A setting of 0 means that no substitution TOP is defined; without this test a note whose
  // CODTIPOPER reads as 0 would match it.
  if (topSubstituicao != 0 && frmResumoPreConfirma::Int(*queTGFCAB, "CODTIPOPER") == topSubstituicao) {
    // 1. Substitution notes: their titles are compensated without the form.
    if (!CompFinanSubstituicao) CompFinanSubstituicao = CriaCompFinan(Familias().LadoCompra ? 1 : 2, this);
    captionConfirmacao = QStringLiteral("Compensação");
    if (comp) comp->CompensaAutomaticamente(nuNota, QString());
    // Substitution notes end here, so the warning settings below play no part for them.
    return;
  }
  // 2. With the compensation warnings on, a title of the compensation type
  // is compensated.
  const int atualFin = CampoTOP(QStringLiteral("ATUALFIN")).toInt();
  // Letters C and O read AVISARDEBFOR, P and V read AVISARCREDCLI, and for other letters the
  // warnings are off without reading a setting. The same flag picks the -1 passed below for P and
  // V; the others pass 1.
  const bool pv = Letra() == QLatin1Char('P') || Letra() == QLatin1Char('V');
  const bool avisos = (Letra() == QLatin1Char('C') || Letra() == QLatin1Char('O'))
                          ? LeParamLogico(QStringLiteral("AVISARDEBFOR"))
                          : pv && LeParamLogico(QStringLiteral("AVISARCREDCLI"));
  // The caption changes only if the engine calls the lambda back; otherwise the caller's text
  // stays. It is captured by reference, which is enough for a callback made during this call.
  TdmNumeracaoMotor::CompensaTituloNota(nuNota, avisos, CampoTOP(QStringLiteral("TIPATUALFIN")), atualFin, pv ? -1 : 1,
                                        [&captionConfirmacao] { captionConfirmacao = QStringLiteral("Compensação"); });
}

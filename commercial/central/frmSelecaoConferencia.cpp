// The hub's checking, cut, warehouse, remittance, transfer and grouped
// boleto actions: the entries of the pop-up menu and of the item grid's cut
// menu, and their handlers. Entries whose window belongs to a subsystem not
// built here stay disabled with a tooltip.
#include <QAbstractItemView>
#include <QMenu>

#include "base/forms/dualList.h"
#include "base/TovQuery.h"
#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmCancelNota.h"
#include "commercial/central/conferenciaNota.h"
#include "commercial/central/frmGeraTransf.h"
#include "commercial/central/frmLigacaoTroca.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/impressaoNotas.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmKit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace frm_selecao_conferencia {


}  // namespace frm_selecao_conferencia

using namespace frm_selecao_conferencia;

// Builds every entry first and wires the handlers afterwards, so the order of the NovaAcao calls
// settles the order in the pop-up menu and the order of the liga calls does not matter. It has to
// run before AjustaAcoesConferencia and AjustaMenuConferencia, which use these action pointers
// without testing them for null.
void TfrmSelecao::CriaAcoesConferencia() {
  auto acao = [this](const char* nome, const QString& texto, const QKeySequence& atalho = {}) {
    return NovaAcao(nome, texto, atalho);
  };
  // The handler pointer is captured by value, so the connection stays valid after this method
  // returns. The handlers of this form refuse an operation by throwing Exception, and Qt does not
  // support exceptions leaving a slot, so a new entry should be connected through here and
  // Protegido rather than directly.
  auto liga = [this](QAction* a, void (TfrmSelecao::*fn)()) {
    connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  const bool transferencia = Letra == QLatin1Char('T');
  popItem->addSeparator();
  popConfCodBarra = acao("popConfCodBarra", QStringLiteral("Conferir por Cód.Barra..."));
  popConfPedLoc = acao("popConfPedLoc", QStringLiteral("Conferir por Local..."));
  popConferirPeasporCdBarra = acao("popConferirPeasporCdBarra", QStringLiteral("Conferir Peças por Cód.Barra..."));
  popConferirPesoPorCodBarra = acao("popConferirPesoPorCodBarra", QStringLiteral("Conferir pesos por Cód.Barras..."));
  popConsultarSituaodaProduo = acao("popConsultarSituaodaProduo", QStringLiteral("Consultar Situação da Produção..."));
  popAprovarFatSemConf = acao("popAprovarFatSemConf", transferencia
                                                          ? QStringLiteral("Aprovar Confirmação Sem Conferência")
                                                          : QStringLiteral("Aprovar Faturamento Sem Conferência"));
  popItem->addSeparator();
  popEnviarWMS = acao("popEnviarWMS", QStringLiteral("Enviar para o WMS..."));
  popGerarNotaRemessa = acao("popGerarNotaRemessa", QStringLiteral("Gerar Nota de Remessa"));
  popGerarSolicitCompra = acao("popGerarSolicitCompra", QStringLiteral("Gerar Solicitação de Compra..."));
  popGerarSolicitCompraValEst =
      acao("popGerarSolicitCompraValEst", QStringLiteral("Gerar Solicitação de Compra p/produtos sem estoque..."));
  popLigacaoTroca = acao("popLigacaoTroca", QStringLiteral("Ligação de Pedido de Bonificação com Pedido de Venda..."),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
  popRetirarLigacao = acao("popRetirarLigacao", QStringLiteral("Retirar a Ligação de Pedido de Bonificação"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  // The exchange links need the TOPs that use exchange credit.
  const bool usaTroca = !dm_.ParamTexto(QStringLiteral("TOPSUSATROCA")).trimmed().isEmpty();
  // The parameter is trimmed before the test, so a value made only of blanks disables both link
  // entries just as a missing one does.
  popLigacaoTroca->setEnabled(usaTroca);
  popRetirarLigacao->setEnabled(usaTroca);
  popGerarTransf = acao("popGerarTransf", QStringLiteral("Gerar Nota de Transferência"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
  popItem->addSeparator();
  popComplemento = acao("popComplemento", QStringLiteral("Complemento..."));
  popConhecimentoFrete = acao("popConhecimentoFrete", QStringLiteral("Frete Para Múltiplas Notas..."));
  popAgruparNotaEmUmaBoleta =
      acao("popAgruparNotaEmUmaBoleta", QStringLiteral("Agrupar Notas em um Único Boleto por Parceiro/Vencimento..."));
  mnuImpBoletaAgrupando = acao("mnuImpBoletaAgrupando", QStringLiteral("Imprimir Boleto agrupando notas ..."));
  mnuReimprimirBoleta = acao("mnuReimprimirBoleta", QStringLiteral("Reimprimir Boleto (notas agrupadas)..."));
  liga(popAprovarFatSemConf, &TfrmSelecao::popAprovarFatSemConfClick);
  liga(popGerarNotaRemessa, &TfrmSelecao::popGerarNotaRemessaClick);
  liga(popGerarTransf, &TfrmSelecao::popGerarTransfClick);
  liga(popLigacaoTroca, &TfrmSelecao::popLigacaoTrocaClick);
  liga(popRetirarLigacao, &TfrmSelecao::popRetirarLigacaoClick);
  liga(mnuImpBoletaAgrupando, &TfrmSelecao::mnuImpBoletaAgrupandoClick);
  liga(mnuReimprimirBoleta, &TfrmSelecao::mnuReimprimirBoletaClick);
  liga(popConfCodBarra, &TfrmSelecao::popConfCodBarraClick);
  liga(popConfPedLoc, &TfrmSelecao::popConfPedLocClick);
  liga(popConferirPeasporCdBarra, &TfrmSelecao::popConferirPeasporCdBarraClick);
  liga(popConferirPesoPorCodBarra, &TfrmSelecao::popConferirPesoPorCodBarraClick);
  liga(popConsultarSituaodaProduo, &TfrmSelecao::popConsultarSituaodaProduoClick);
  liga(popComplemento, &TfrmSelecao::popComplementoClick);
  liga(popConhecimentoFrete, &TfrmSelecao::popConhecimentoFreteClick);
  liga(popAgruparNotaEmUmaBoleta, &TfrmSelecao::popAgruparNotaEmUmaBoletaClick);
  liga(popEnviarWMS, &TfrmSelecao::popEnviarWMSClick);
  liga(popGerarSolicitCompra, &TfrmSelecao::popGerarSolicitCompraClick);
  liga(popGerarSolicitCompraValEst, &TfrmSelecao::popGerarSolicitCompraValEstClick);

  // The item grid's cut menu of the sales and order hubs.
  popCorte = new QMenu(this);
  popCorte->setObjectName(QStringLiteral("popCorte"));
  // Unlike acao, this adds to popCorte instead of popItem and takes no shortcut. The object name
  // is set by hand because the action is created by QMenu::addAction.
  auto corte = [this](const char* nome, const QString& texto) {
    auto* a = popCorte->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    return a;
  };
  popCortarTudo = corte("popCortarTudo", QStringLiteral("Cortar Tudo"));
  popFaturarTudo = corte("popFaturarTudo", Letra == QLatin1Char('V') ? QStringLiteral("Devolver/Faturar Tudo")
                                                                     : QStringLiteral("Faturar Tudo"));
  popCortarInativos = corte("popCortarInativos", QStringLiteral("Cortar Inativos"));
  liga(popCortarTudo, &TfrmSelecao::popCortarTudoClick);
  liga(popFaturarTudo, &TfrmSelecao::popFaturarTudoClick);
  liga(popCortarInativos, &TfrmSelecao::popCortarInativosClick);
  popCorte->addSeparator();
  popCampos = corte("popCampos", QStringLiteral("Campos..."));
  // The right is applied when the menu is created and tested again in popCamposClick, so the
  // handler also refuses when it is reached by some way other than this entry.
  popCampos->setEnabled(DireitoEspecial);
  liga(popCampos, &TfrmSelecao::popCamposClick);
  if (Letra == QLatin1Char('V') || Letra == QLatin1Char('P')) {
    // The cut menu and its actions exist for every side, but only the V and P grids open it. With
    // this policy Qt emits the signal below instead of showing a menu of its own. For a scrolling
    // view the point comes in viewport coordinates, so it is mapped through the viewport; mapping
    // it through the grid would shift the menu by the headers and frame.
    griAP->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(griAP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popCorte->popup(griAP->viewport()->mapToGlobal(p)); });
  }
}

void TfrmSelecao::popCamposClick() {
  if (!DireitoEspecial) return;
  TfilCamposVisiveis escolha(this);
  escolha.setWindowTitle(QStringLiteral("Campos dos Itens"));
  // EscolheCampos, when set, replaces the dialog's own interaction and receives the same dialog
  // and item query, so the choice can be driven without showing the window.
  if (EscolheCampos) EscolheCampos(escolha, *queGri);
  else escolha.EscolheCamposVisiveis(*queGri);
}

// Approves the current row only, whatever rows are marked. An empty list or a refused password
// ends quietly, while the CONFMULTCODBAR parameter raises an error, tested before the password so
// that nobody types it in vain.
void TfrmSelecao::popAprovarFatSemConfClick() {
  if (!TemDados(queSel)) return;
  if (dm_.ParamLogico(QStringLiteral("CONFMULTCODBAR")) == QLatin1String("S"))
    throw Exception(QStringLiteral("Não é possivel Aprovar Faturamento Sem Conferência com parâmetro CONFMULTCODBAR "
                                   "ligado."));
  if (!SenhaGerente()) return;
  // The key is read before anything is changed and handed to the reopening below, which needs it
  // to look for the same note in the refreshed list.
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  conferencia::AprovaSemConferencia(dm_, nuNota, Letra == QLatin1Char('T'));
  ReabreDataSet(queSel, QStringLiteral("NUNOTA"), {nuNota});
}

// The notes travel as one text, so rows 10 and 12 become "10 , 12". No row to work on ends the
// action before a dialog is created. ModoEmpresaDestino and Exibe must be set before
// GerarTransferencia, the call that does the work.
void TfrmSelecao::popGerarTransfClick() {
  QStringList notas;
  for (int l : LinhasOperacao()) notas << QString::number(NuNotaDaLinha(l));
  if (notas.isEmpty()) return;
  TfrmGeraTransf dialogo;
  dialogo.ModoEmpresaDestino = Letra == QLatin1Char('T');
  dialogo.Exibe = MostraGeraTransf;
  dialogo.GerarTransferencia(notas.join(QStringLiteral(" , ")));
}

// The note numbers are copied into a list before the marks are cleared, because the window works
// from those numbers and no longer from the rows.
void TfrmSelecao::popLigacaoTrocaClick() {
  QStringList notas;
  for (int l : LinhasOperacao()) notas << QString::number(NuNotaDaLinha(l));
  mnuDesmarcarTodosClick();
  // Reopens the list however the window ends, an exception included. Being declared before the
  // window, this guard is destroyed after it, so the list is refreshed only when the window is
  // already gone.
  struct Reabre {
    TfrmSelecao* h;
    ~Reabre() { ReabreDataSet(h->queSel); }
  } reabre{this};
  TfrmLigacaoTroca janela(this);
  janela.Exibe = MostraLigacaoTroca;
  janela.ExibirLigacoes(notas);
}

// Answering No leaves through an exception, so nothing below it runs. The marks are cleared only
// after every row went through; an error partway leaves them on.
void TfrmSelecao::popRetirarLigacaoClick() {
  if (ui::MessageDlg(QStringLiteral("Deseja realmente retirar a ligação de pedido de bonificação?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  // Both variables are declared inside the loop, so each row starts from zero and no value of the
  // row before is carried over. Their contents are not used after the call.
  for (int l : LinhasOperacao()) {
    qint64 troca = 0, origem = 0;
    DmNumeracao().DesfazLigacaoTroca(NuNotaDaLinha(l), troca, origem);
  }
  mnuDesmarcarTodosClick();
}

// QTDCONFERIDA takes the whole quantity still to deliver: with 10 negotiated and 4 delivered it
// becomes 6. A null delivered quantity counts as zero, and items delivered in full are left as
// they are. popFaturarTudoClick is the reverse and puts the field back to zero.
void TfrmSelecao::popCortarTudoClick() {
  if (!TemDados(queSel)) return;
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG - COALESCE(QTDENTREGUE, 0)"
                                 " WHERE NUNOTA = :NUNOTA AND QTDNEG > COALESCE(QTDENTREGUE, 0)"),
                  conv::Nota(conv::Inteiro(*queSel, "NUNOTA")));
  // The update went straight to the table, so the items on screen are stale. The remembered note
  // is reset before AbreItens here and in the other two cut handlers.
  itensDaNota_ = -1;
  AbreItens();
}

// Clears the quantity that popCortarTudoClick or popCortarInativosClick wrote. The condition skips
// rows already at zero or null, so a null stays null and no row is rewritten without need.
void TfrmSelecao::popFaturarTudoClick() {
  if (!TemDados(queSel)) return;
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 0 WHERE NUNOTA = :NUNOTA AND"
                                 " COALESCE(QTDCONFERIDA, 0) <> 0"),
                  conv::Nota(conv::Inteiro(*queSel, "NUNOTA")));
  itensDaNota_ = -1;
  AbreItens();
}

// Cuts the items of inactive products, carries the cut through the kits and then looks for an
// inactive component still left. The order matters: the last test must see the quantities after
// the propagation, or it would reject kits that the propagation has just settled.
void TfrmSelecao::popCortarInativosClick() {
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  bool mudou = false;
  // One transaction: a kit left with an inactive component undoes the cut.
  dm_.dba.InOwnTransaction([&] {
    // ExecSQL gives the number of rows changed, which is how a cut is noticed. USOPROD goes
    // through COALESCE because a comparison of null with 'D' is not true in SQL, and items with a
    // null there would be skipped.
    mudou = dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG - COALESCE(QTDENTREGUE, 0)"
                                           " WHERE NUNOTA = :NUNOTA AND QTDNEG > COALESCE(QTDENTREGUE, 0) AND"
                                           " COALESCE(USOPROD, ' ') <> 'D' AND EXISTS (SELECT 1 FROM TGFPRO PRO"
                                           " WHERE PRO.CODPROD = TGFITE.CODPROD AND PRO.ATIVO = 'N')"),
                            conv::Nota(nuNota)) > 0;
    // The call stands on the left of the || on purpose: written the other way round, a cut made
    // above would short-circuit it and the components would not be updated.
    mudou = DmKit().PropagaCorteComponentes(nuNota, 0) || mudou;
    // Throwing inside the lambda is what makes the transaction roll back, both updates included.
    // It also skips the reload below, so the grid keeps showing the quantities that are still in
    // the table.
    if (DmKit().TemComponenteInativo(nuNota))
      throw Exception(QStringLiteral("Existe componente inativo, vc deve cortar o KIT todo."));
  });
  if (mudou) {
    itensDaNota_ = -1;
    AbreItens();
  }
}

// The remittance TOP comes from the version of the note's TOP that the note was made with, found
// by matching DHALTER to DHTIPOPER, and not from the latest version. A null there becomes 0
// through toInt.
void TfrmSelecao::popGerarNotaRemessaClick() {
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  const int topRemessa = dm_.dba
                             .SelectValue(QStringLiteral("SELECT T.CODTIPOPERREM FROM TGFCAB C JOIN TGFTOP T ON"
                                                         " T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"
                                                         " WHERE C.NUNOTA = :NUNOTA"),
                                          conv::Nota(nuNota))
                             .toInt();
  // NUREM ties a remittance to its source note. MAX returns one row even when nothing matches,
  // with a null that converts to 0, so 0 means no remittance yet; when there are several, the
  // highest number is taken.
  const qint64 existente = dm_.dba
                               .SelectValue(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE NUREM = :NUNOTA AND"
                                                           " CODTIPOPER = :TOP"),
                                            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                             {QStringLiteral("TOP"), conv::Int(topRemessa)}})
                               .toLongLong();
  // Keeps a second run from generating another remittance with the same TOP: the user is only
  // shown the number of the one found.
  if (existente > 0) {
    ui::ShowMessage(QStringLiteral("Número Único da Nota de Remessa: ") + QString::number(existente));
    return;
  }
  DmFaturamento(dm_).GeraRemessa(nuNota, topRemessa);
}

// Checks that the marked orders may be billed as one: same destination partner, result centre and
// note number, and none billed before. With nothing marked it marks the current row, and that mark
// remains afterwards. RecNo counts from 1 and grid rows from 0, so record 5 is row 4.
void TfrmSelecao::ValidaAgrupamentoDestinatario() {
  if (Marcadas().isEmpty() && TemDados(queSel)) MarcaLinha(queSel->RecNo() - 1);
  struct TDestinatario {
    qint64 parc = 0, cencus = 0, numNota = 0;
  };
  // Reads the header from the table and not from the grid, so the comparison uses the stored
  // values whatever columns the list carries.
  auto le = [this](qint64 nuNota) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT CODPARCDEST, CODCENCUS, NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    return TDestinatario{conv::InteiroOpcional(q, "CODPARCDEST"), conv::InteiroOpcional(q, "CODCENCUS"),
                         conv::InteiroOpcional(q, "NUMNOTA")};
  };
  // Marcadas is asked again here because the line at the top may just have marked a row.
  const QList<int> linhas = Marcadas();
  if (linhas.isEmpty()) return;
  const TDestinatario primeiro = le(NuNotaDaLinha(linhas.first()));
  // Without this test, several orders all lacking a destination partner would compare as equal and
  // pass.
  if (primeiro.parc == 0) throw Exception(QStringLiteral("Pedido sem parceiro de destino."));
  // The first row is compared with itself, which does no harm, and it stays in the loop because it
  // also needs the billed test below.
  for (int l : linhas) {
    const qint64 nuNota = NuNotaDaLinha(l);
    const TDestinatario d = le(nuNota);
    if (d.parc != primeiro.parc)
      throw Exception(QStringLiteral("Programa não está preparado para agrupar Parceiros Destinatários diferentes."));
    if (d.cencus != primeiro.cencus)
      throw Exception(QStringLiteral("Programa não está preparado para agrupar Centros de Resultados diferentes."));
    if (d.numNota != primeiro.numNota)
      throw Exception(QStringLiteral("Programa não está preparado para agrupar Números de Notas  diferentes."));
    // A TGFVAR row with this note as origin and another note as NUNOTA shows it was billed. Rows
    // that tie the note to itself are left out, since they would count as a billing that did not
    // happen.
    if (dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA AND NUNOTA <> NUNOTAORIG"),
                         conv::Nota(nuNota))
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Número Único: ") + QString::number(nuNota) + QStringLiteral(" já foi faturado."));
  }
}

// Every marked note is checked before the first change, so one unsuitable note stops the whole
// grouping with nothing written. A single mark is refused as well, since grouping needs at least
// two notes.
void TfrmSelecao::mnuImpBoletaAgrupandoClick() {
  if (Marcadas().size() <= 1)
    throw Exception(QStringLiteral("Para impressão de Boleto agrupando nota é necessário selecionar mais de uma "
                                   "linha."));
  QStringList notas;
  {
    // The inner block ends the life of this object before the list is reopened, and also when one
    // of the checks throws.
    ui::Ampulheta ampulheta;
    for (int l : Marcadas()) {
      const qint64 nuNota = NuNotaDaLinha(l);
      // 'A' is the value of a note already grouped; CancelaNotaBoletoAgrupado sets 'I' when it
      // takes a group apart, and such a note passes this test again.
      if (dm_.dba.SelectValue(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
              .toString()
              .trimmed() == QLatin1String("A"))
        throw Exception(QStringLiteral("Não é possível agrupar boleto de notas já agrupadas."));
      if (!NossosNumerosNota(dm_.dba, nuNota).isEmpty())
        throw Exception(QStringLiteral("Não é possível agrupar boleto de notas onde o financeiro já possui nosso "
                                       "número informado."));
      notas << QString::number(nuNota);
    }
    // Comes before the use of FuncoesImpressao() here, as it does in the other handlers that
    // print.
    IniciaFuncoesImpressao();
    // The grouping of all the notes is one transaction, undone on failure.
    dm_.dba.InOwnTransaction([&] { FuncoesImpressao().AgruparBoletosNotas(notas); });
  }
  mnuDesmarcarTodosClick();
  ReabreDataSet(queSel);
}

// The marks only serve to refuse more than one; the note reprinted is the current row of the list.
void TfrmSelecao::mnuReimprimirBoletaClick() {
  if (Marcadas().size() > 1) throw Exception(QStringLiteral("Selecione apenas uma Nota para reimpressão da Boleta"));
  if (!TemDados(queSel)) return;
  const auto numeros = NossosNumerosNota(dm_.dba, conv::Inteiro(*queSel, "NUNOTA"));
  if (numeros.isEmpty())
    throw Exception(QStringLiteral("Não é possivel a reimpressão da Boleta. Campo Nosso Numero no Financeiro da Nota "
                                   "não está preenchido."));
  IniciaFuncoesImpressao();
  // One print for each pair of bank number and account, so a note with three such pairs prints
  // three boletos.
  for (const auto& [numero, conta] : numeros) FuncoesImpressao().ImprimirBoletoNossoNumero(numero, conta, QString());
}

// Sets DesagruparAoCancelar for CancelaNotaBoletoAgrupado and so has to run before it. With
// nothing settled the flag stays true. With settled titles, Yes turns it to false and the
// cancellation leaves the boletos grouped, while No throws.
void TfrmSelecao::ConfirmaDesagruparBoletos(qint64 nuNota) {
  DesagruparAoCancelar = true;
  // Counts over all the titles that share a bank number with this note, so a settlement on another
  // note of the same group counts too.
  const qint64 baixados =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN F WHERE F.DHBAIXA IS NOT NULL AND F.NOSSONUM IN"
                                      " (SELECT N.NOSSONUM FROM TGFFIN N WHERE N.NUNOTA = :NUNOTA AND N.NOSSONUM IS NOT"
                                      " NULL AND N.NOSSONUM <> '')"),
                       conv::Nota(nuNota))
          .toLongLong();
  if (baixados == 0) return;
  if (ui::MessageDlg(QStringLiteral("Não é possível desagrupar boletos ligados a nota. Existem financeiros ligados ao "
                                    "boleto que já foram baixados. Continua ?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  DesagruparAoCancelar = false;
}

void TfrmSelecao::CancelaNotaBoletoAgrupado(qint64 nuNota) {
  IniciaFuncoesImpressao();
  // Ungrouping and cancellation in one transaction (a savepoint inside the
  // caller's), undone together on failure.
  dm_.dba.InOwnTransaction([&] {
    // The list of bank numbers is read once, before the loop starts, so clearing them in the body
    // does not disturb the iteration.
    if (DesagruparAoCancelar)
      for (const auto& [numero, conta] : NossosNumerosNota(dm_.dba, nuNota)) {
        Q_UNUSED(conta);
        const conv::Binds b{{QStringLiteral("NOSSONUM"), conv::Txt(numero)}};
        // The notes are looked up by the bank number, so they must be marked before the update
        // below erases it; in the other order the query would find none of them.
        for (const QVariant& n :
             dm_.dba.SelectColumn(QStringLiteral("SELECT DISTINCT NUNOTA FROM TGFFIN WHERE NOSSONUM = :NOSSONUM"), b))
          FuncoesImpressao().MarcaAgrupamentoNota(n.toLongLong(), QStringLiteral("I"));
        // Reaches every title carrying the number, those of the other notes included, because the
        // shared boleto stops being valid for all of them.
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = NULL, CODIGOBARRA = NULL, LINHADIGITAVEL = NULL,"
                                       " NUMREMESSA = NULL WHERE NOSSONUM = :NOSSONUM"),
                        b);
      }
    // Runs whether or not the boletos were ungrouped. Being inside the transaction, a failure here
    // also brings back the bank numbers and grouping marks changed above.
    RegistroDmCancelNota::Instancia().CancelaNota(nuNota, true);
  });
}

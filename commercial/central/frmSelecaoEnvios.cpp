// The hub's checking windows (bar code, location, pieces, weights and the
// production status), the remittance of a check by location, the complement
// note, the freight document and the boleto of several notes, the sending to
// the warehouse module and the purchase requests; and the state of their
// entries in the pop-up menu.
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFrmConfPedLocal.h"
#include "base/servicos/IFrmConferencia.h"
#include "base/servicos/IFrmConhecFrete.h"
#include "base/servicos/IFrmFormacaoDup.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/conferenciaRegras.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmCotacao.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "print/frmFuncoesImpressao.h"

namespace frm_selecao_envios {

const QString kIndisponivel = QStringLiteral("Ainda não disponível nesta instalação.");
// The rights entry of the purchase-request screen.
const QString kFormSolicitacaoCompra = QStringLiteral("TfrmSolicitacaoCompra");

// An entry whose window is offered by a subsystem not installed stays
// disabled with a tooltip.
void HabilitaSeRegistrado(QAction* a, bool registrado) {
  // Only ever disables: a registered window leaves the entry as it was, so a state set earlier,
  // such as by a right, is not overturned.
  if (registrado) return;
  a->setEnabled(false);
  a->setToolTip(kIndisponivel);
}

// The billing module's one-shot choices are given back after each run.
struct TLimpaFaturamento {
  // Held by reference and reset in the destructor, so the flag is given back also when the billing
  // throws.
  TdmFaturamento& f;
  ~TLimpaFaturamento() { f.AtualizarPreco = false; }
};

}  // namespace frm_selecao_envios

using namespace frm_selecao_envios;

// ---- creation ------------------------------------------------------------------------------

void TfrmSelecao::AjustaAcoesConferencia() {
  // Settles once what depends on the side, the parameters and the modules; what depends on the
  // current row is left to AjustaMenuConferencia. It must follow CriaAcoesConferencia and run a
  // single time, since each run would add another "..." to the approval's text. The three values
  // read first are kept in members because the handlers below use them later.
  auto logico = [this](const char* chave) { return dm_.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  ConfLocSint = logico("CONFLOCSINT");
  ConfSemCorte = logico("CONFSEMCORTE");
  TOPRemConfLoc = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPREMCONFLOC")));
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  // Tests whether the side's letter is in the list: with "CDETV", C and V pass and P does not.
  const auto letraEm = [this](const char* letras) { return QString::fromLatin1(letras).contains(Letra); };
  popComplemento->setVisible(letraEm("CDETV"));
  popConhecimentoFrete->setVisible(letraEm("CO"));
  popEnviarWMS->setVisible(WMSAtivo);
  popAgruparNotaEmUmaBoleta->setVisible(Letra == QLatin1Char('V') && dm_.BancoOracle);
  // The V side depends on the Oracle database and the P side on ConfLocSint with either database;
  // no other side shows the check by location.
  popConfPedLoc->setVisible((dm_.BancoOracle && Letra == QLatin1Char('V')) || (Letra == QLatin1Char('P') && ConfLocSint));
  // The approval asks the stock manager's password of a user who is not one.
  if (!dm_.GerenteCentral) popAprovarFatSemConf->setText(popAprovarFatSemConf->text() + QStringLiteral("..."));
  // The side's checking rule: F7 for the check by location; without it no
  // approval without checking and no bar-code check (but in the sales
  // orders' checking-without-cut mode).
  if (RegraConferencia && Letra != QLatin1Char('T')) popConfPedLoc->setShortcut(QKeySequence(Qt::Key_F7));
  else popConfPedLoc->setShortcut(QKeySequence(Qt::Key_F6));
  popConfCodBarra->setShortcut(QKeySequence(Qt::Key_F6));
  if (!RegraConferencia) {
    popAprovarFatSemConf->setVisible(false);
    if (!(Letra == QLatin1Char('P') && ConfSemCorte)) popConfCodBarra->setVisible(false);
  }
  // This and the tests above only hide, so none of them brings back what another hid. On a P side
  // with ConfSemCorte the bar-code check survives the missing rule but still goes when this
  // parameter is 1.
  if (dm_.ParamInteiro(QStringLiteral("EDITMPSOMPRECO")) == 1) popConfCodBarra->setVisible(false);
  popConferirPesoPorCodBarra->setVisible(ParamComerciais.HabFLV && Letra == QLatin1Char('P'));
  popConsultarSituaodaProduo->setVisible(m.Producao);
  // The flags start as false, and only the first, the right to include, decides here; the others
  // are needed just to make the call.
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm_.PegaAcessoForm(kFormSolicitacaoCompra, inc, alt, exc, prop, esp);
  const bool solicita = letraEm("JPQV") && inc;
  popGerarSolicitCompra->setVisible(solicita);
  popGerarSolicitCompraValEst->setVisible(solicita);
  mnuImpBoletaAgrupando->setVisible(m.AgrupaBoleto);
  mnuReimprimirBoleta->setVisible(m.AgrupaBoleto);
  // The windows of other subsystems.
  HabilitaSeRegistrado(popConfCodBarra, RegistroFrmConferencia::Registrado());
  HabilitaSeRegistrado(popConfPedLoc, RegistroFrmConfPedLocal::Registrado());
  HabilitaSeRegistrado(popConferirPeasporCdBarra, RegistroFrmConPecas::Registrado());
  HabilitaSeRegistrado(popConsultarSituaodaProduo, RegistroFrmConsProdu::Registrado());
  HabilitaSeRegistrado(popConferirPesoPorCodBarra, RegistroFrmConfereFLV::Registrado());
  HabilitaSeRegistrado(popConhecimentoFrete, RegistroFrmConhecFrete::Registrado());
  HabilitaSeRegistrado(popAgruparNotaEmUmaBoleta, RegistroFrmFormacaoDup::Registrado());
  HabilitaSeRegistrado(popEnviarWMS, RegistroDmWMS::Registrado());
}

// Collects the facts of the current row and of the marks in one structure, lets
// conferencia::EstadoAcoes decide, and applies the answer to the entries. The rules themselves
// belong there, not here. With an empty list the row's fields keep their defaults and the decision
// is still taken.
void TfrmSelecao::AjustaMenuConferencia() {
  conferencia::TLinhaAcoes l;
  l.Letra = Letra;
  l.TemLinhas = TemDados(queSel);
  l.Marcadas = Marcadas().size();
  // The same combination that popConfCodBarraClick takes as checking without cut, with the Otica
  // module required in addition.
  l.CodBarraPorExigeConf = !RegraConferencia && Letra == QLatin1Char('P') && ConfSemCorte && dm_.ChavesDV.Modulos.Otica;
  l.WMSAtivo = WMSAtivo;
  l.OpcaoAgrupaBoleto = dm_.ChavesDV.Modulos.AgrupaBoleto;
  if (l.TemLinhas) {
    const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
    l.StatusNota = conv::Texto(*queSel, "STATUSNOTA");
    l.ExigeConf = conv::Texto(*queSel, "EXIGECONF");
    l.UtilizaWMS = conv::Texto(*queSel, "UTILIZAWMS");
    l.TipAtualWMS = conv::Texto(*queSel, "TIPATUALWMS");
    l.Pendente = conv::Texto(*queSel, "PENDENTE");
    l.StatusNFe = conv::Texto(*queSel, "STATUSNFE");
    if (WMSAtivo) l.StatusWMS = conv::TextoSeAberto(*queSel, "STATUSWMS");
    // Outer joins keep the note's row when its TOP version or company is not found, so the
    // quotation number and the grouping mark still arrive. The TOP is the version the note was
    // made with, matched by DHTIPOPER.
    const QList<QVariantMap> r = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT TPO.COMPLEMENTO, TPO.CODTIPOPERREM, TPO.NFE, CAB.NUMCOTACAO, CAB.AGRUPBOL, EMP.NFE AS EMPNFE"
                       " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER ="
                       " CAB.DHTIPOPER LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(nuNota), true);
    // An empty result, as for a note deleted since the list was opened, leaves the defaults in
    // place.
    if (!r.isEmpty()) {
      const QVariantMap& t = r.first();
      l.Complemento = conv::Texto(t, "COMPLEMENTO");
      l.TopRemessa = conv::Inteiro(t, "CODTIPOPERREM");
      l.NumCotacao = conv::Inteiro(t, "NUMCOTACAO");
      l.AgrupBol = conv::Texto(t, "AGRUPBOL");
      // Three conditions must hold together: the module, the company and the TOP. One of them
      // missing makes it a note without NF-e.
      l.NotaNFe = dm_.ChavesDV.Modulos.NFe && TDmTSI::EmpresaUsaNFe(conv::Texto(t, "EMPNFE")) &&
                  TDmTSI::TOPUsaNFe(conv::Texto(t, "NFE"));
    }
    // Worked out only with the option on, as it goes over all the rows to operate on.
    if (l.OpcaoAgrupaBoleto) l.FinanceiroImediato = MarcadasComFinanceiroImediato();
  }
  const conferencia::TEstadoAcoes e = conferencia::EstadoAcoes(l);
  // The registration is tested again because setEnabled(true) would undo what HabilitaSeRegistrado
  // did at creation and offer an entry with no window behind it. Hidden entries are left alone.
  auto habilita = [](QAction* a, bool sim, bool registrado = true) {
    if (a->isVisible()) a->setEnabled(sim && registrado);
  };
  habilita(popConfPedLoc, e.ConfPedLoc, RegistroFrmConfPedLocal::Registrado());
  habilita(popConfCodBarra, e.ConfCodBarra, RegistroFrmConferencia::Registrado());
  habilita(popConferirPesoPorCodBarra, e.ConferirPeso, RegistroFrmConfereFLV::Registrado());
  habilita(popComplemento, e.Complemento);
  habilita(popGerarSolicitCompra, e.SolicitCompra);
  habilita(popGerarSolicitCompraValEst, e.SolicitCompra);
  habilita(popConhecimentoFrete, e.ConhecimentoFrete, RegistroFrmConhecFrete::Registrado());
  habilita(popAgruparNotaEmUmaBoleta, e.AgruparBoleto, RegistroFrmFormacaoDup::Registrado());
  habilita(popEnviarWMS, e.EnviarWMS, RegistroDmWMS::Registrado());
  popEnviarWMS->setText(e.EnviarWMSTexto);
  habilita(popGerarNotaRemessa, e.GerarNotaRemessa);
  // Without the module both entries stay hidden as AjustaAcoesConferencia left them; with it,
  // their visibility follows the current row at each call.
  if (dm_.ChavesDV.Modulos.AgrupaBoleto) {
    mnuReimprimirBoleta->setVisible(e.ReimprimirBoletaVisivel);
    mnuImpBoletaAgrupando->setVisible(e.ImpBoletaAgrupandoVisivel);
  }
}

// ---- checking ------------------------------------------------------------------------------

void TfrmSelecao::popConfCodBarraClick() {
  // Chooses between two ways of checking the current row. ConferirNota serves rows that do not
  // require a check and the mode without cut; ConferirPedidos serves the rest and receives the
  // order as a list of one.
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  const QString numNota = QString::number(conv::InteiroOpcional(*queSel, "NUMNOTA"));
  // Takes precedence over EXIGECONF: on the P side, with ConfSemCorte on and RegraConferencia off,
  // an order marked 'S' still goes to ConferirNota.
  const bool semCorte = Letra == QLatin1Char('P') && ConfSemCorte && !RegraConferencia;
  const std::unique_ptr<TfrmConferencia> janela = RegistroFrmConferencia::Nova();
  if (conv::Texto(*queSel, "EXIGECONF") != QLatin1String("S") || semCorte)
    janela->ConferirNota(nuNota, numNota, Letra);
  else
    janela->ConferirPedidos({nuNota}, numNota, RegraConferencia);
}

// Checks the current order by location, prints the check and, when a remittance TOP is configured,
// bills the checked quantities. Each early return ends the chain at that point, so a check that
// was not completed neither prints nor bills.
void TfrmSelecao::popConfPedLocClick() {
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  TfrmConfPedLocal& dialogo = RegistroFrmConfPedLocal::Propria(this);
  if (!dialogo.ConferirPorLocal(nuNota, 0)) return;
  // The dialog is held by reference and not created for this call, so the number is copied at once
  // instead of being read from it later.
  const int nuConf = dialogo.NuConf;
  IniciaFuncoesImpressao();
  FuncoesImpressao().ImprimirConferencia(nuConf, nuNota);
  // A P side with ConfLocSint stops after the print, even when a remittance TOP is configured.
  if (Letra == QLatin1Char('P') && ConfLocSint) return;
  // Billing needs both a TOP and a check number above zero.
  if (TOPRemConfLoc <= 0 || nuConf <= 0) return;
  // The checked quantities are billed at once into a remittance note.
  TdmFaturamento& fat = DmFaturamento(dm_);
  // The destination choices are stored in the billing module and not in the options, so they must
  // be set before Fatura. The series is replaced too, so one left by an earlier billing is not
  // used.
  fat.DefineTOPDestino(TOPRemConfLoc);
  fat.DefineDataSaida(dm_.DataServidor());
  fat.DefineSerieDestino(QString());
  fat.AtualizarPreco = false;
  if (Letra == QLatin1Char('P') && dm_.ChavesDV.Modulos.Wis)
    VerificaLiberacaoWis(static_cast<int>(conv::Inteiro(*queSel, "CODEMP")), conv::InteiroOpcional(*queSel, "ORDEMCARGA"));
  if (AltCtaFat) {
    // Cleared so that a choice made for an earlier billing is not taken for this one.
    contasEscolhidas_ = false;
    EscolheContaBancaria();
  }
  // The accounts live in the billing module, which outlasts this method. The destructor returns
  // them to zero after Fatura, on success or on an exception, so the next billing does not inherit
  // them.
  struct LimpaContas {
    TdmFaturamento& f;
    ~LimpaContas() { f.ContaTitulos500 = f.ContaTitulos999 = 0; }
  } limpaContas{fat};
  TSelecaoFaturamento selecao;
  selecao.NuNotas = {nuNota};
  // Ties the billing to this check, besides naming the order.
  selecao.NuConf = nuConf;
  TOpcoesFatura opcoes;
  opcoes.NuNota = nuNota;
  // Origin and destination carry the same letter: the remittance is generated on the side it came
  // from.
  opcoes.TipoOrigem = QString(Letra);
  opcoes.TipoDestino = QString(Letra);
  fat.Fatura(selecao, opcoes);
}

namespace frm_selecao_envios {

// The marked rows' NUNOTA, or nothing (after the plain message) when no row
// is marked.
QList<qint64> PedidosMarcados(const TfrmSelecao& h) {
  QList<qint64> notas;
  for (int l : h.Marcadas()) notas << h.NuNotaDaLinha(l);
  if (notas.isEmpty()) ui::ShowMessage(QStringLiteral("Nenhum pedido foi selecionado."));
  return notas;
}

// The piece check or the production status of the marked orders: the
// window loaded with the condition on their pieces and shown.
template <class Registro, class Janela>
void AbreJanelaPecas(const TfrmSelecao& h, const QString& lead,
                     void (Janela::*carrega)(const QString&, const QList<QPair<QString, qint64>>&)) {
  // Works on the marks alone, so the current row is not enough, and PedidosMarcados has already
  // told the user when there are none. The caller names only the registry; the window's type is
  // deduced from the member pointer. The pieces are loaded before the window is shown.
  const QList<qint64> notas = PedidosMarcados(h);
  if (notas.isEmpty()) return;
  // The condition comes as text plus name and value pairs, so the note numbers are passed beside
  // the SQL. The lead word opens the condition.
  const conferencia::TCondicaoPecas c = conferencia::CondicaoPecas(lead, notas);
  const std::unique_ptr<Janela> janela = Registro::Nova();
  ((*janela).*carrega)(c.Texto, c.Valores);
  janela->Exibe();
}

}  // namespace frm_selecao_envios

void TfrmSelecao::popConferirPeasporCdBarraClick() {
  // "AND" continues a condition that is already there, while the production status below passes
  // "WHERE" to start one. The two must not be swapped, or the SQL would be malformed.
  AbreJanelaPecas<RegistroFrmConPecas>(*this, QStringLiteral("AND"), &TfrmConPecas::CarregaPecas);
}

void TfrmSelecao::popConsultarSituaodaProduoClick() {
  AbreJanelaPecas<RegistroFrmConsProdu>(*this, QStringLiteral("WHERE"), &TfrmConsProdu::CarregaSituacao);
}

void TfrmSelecao::popConferirPesoPorCodBarraClick() {
  // Weighs the current order only; marks are not looked at.
  if (!TemDados(queSel)) return;
  RegistroFrmConfereFLV::Nova()->ConferirPesos(conv::Inteiro(*queSel, "NUNOTA"));
}

// ---- complement, freight and the boleto of several notes -----------------------------------

void TfrmSelecao::popComplementoClick() {
  // Generates one complement note from the marked rows, or from the current one, which is marked
  // when there are no marks. The preparation chooses the TOP, so the TOP can be tested only after
  // it; nothing is billed before the TOP and the partners have been accepted.
  if (!TemDados(queSel)) return;
  if (Marcadas().isEmpty()) MarcaLinha(queSel->RecNo() - 1);
  const QList<int> linhas = LinhasOperacao();
  const int primeira = linhas.first();
  TdmFaturamento& fat = DmFaturamento(dm_);
  // A false answer ends the action quietly. The series proposed is that of the first row.
  if (!RegistroPrepNota::Instancia().Prepara(fat, QString(Letra), ValorDaLinha(primeira, "SERIENOTA").toString().trimmed(),
                                             0, false, false, 0))
    return;
  // The chosen TOP in its version valid now must be a complement one.
  const QString complemento =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT T.COMPLEMENTO FROM TGFTOP T WHERE T.CODTIPOPER = :TOP AND T.DHALTER ="
                                      " (SELECT MAX(V.DHALTER) FROM TGFTOP V WHERE V.CODTIPOPER = :TOP AND V.DHALTER"
                                      " <= :DTREF)"),
                       {{QStringLiteral("TOP"), conv::Int(fat.TOPDestino())},
                        {QStringLiteral("DTREF"), db::BoundValue{os::ToQDateTime(dm_.DataHoraServidor())}}})
          .toString()
          .trimmed();
  // The version is the latest not after the server's time: with versions of 1 January and 1 March,
  // on 10 February the January one counts. A TOP without any such version gives an empty text and
  // is refused too.
  if (complemento != QLatin1String("S")) throw Exception(QStringLiteral("A TOP deve ser de complemento."));
  // The flag is a member shared with MontaListaFaturamento, so it is cleared before the call and
  // read right after; an old true would refuse a valid selection.
  diferentesParceiros_ = false;
  MontaListaFaturamento(linhas, true);
  if (diferentesParceiros_)
    throw Exception(QStringLiteral("Não preparado para gerar complemnto para múltiplos parceiros."));
  TLimpaFaturamento limpa{fat};
  fat.AtualizarPreco = false;
  QList<qint64> notas;
  for (int l : linhas) notas << NuNotaDaLinha(l);
  TSelecaoFaturamento selecao;
  selecao.NuNotas = notas;
  TOpcoesFatura opcoes;
  // The first row stands as the reference note in the options, while the selection carries all of
  // them.
  opcoes.NuNota = NuNotaDaLinha(primeira);
  opcoes.TipoOrigem = QString(Letra);
  opcoes.TipoDestino = QString(Letra);
  const qint64 nova = fat.Fatura(selecao, opcoes);
  // A number above zero means a note was generated, and the owner window is asked to open it.
  if (nova > 0) ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nova, this);
}

void TfrmSelecao::popConhecimentoFreteClick() {
  QList<qint64> notas;
  // All the rows are tested before the window is created, so a single note with freight titles
  // (DESDOBDUPL 'F' or 'K') stops the whole selection.
  for (int l : LinhasOperacao()) {
    const qint64 nuNota = NuNotaDaLinha(l);
    if (dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND DESDOBDUPL IN ('F', 'K')"),
                         conv::Nota(nuNota))
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Já existe financeiro de frete para nota de nro único ") + QString::number(nuNota));
  }
  // In list order.
  QList<int> linhas = LinhasOperacao();
  // The rows need not come in list order; 7, 2 and 5 are put as 2, 5 and 7 so that the window
  // receives the notes as the user sees them.
  std::sort(linhas.begin(), linhas.end());
  for (int l : linhas) notas << NuNotaDaLinha(l);
  if (notas.isEmpty()) return;
  const std::unique_ptr<TfrmConhecFrete> janela = RegistroFrmConhecFrete::Nova();
  janela->CarregaNotas(notas);
  janela->Exibe();
}

void TfrmSelecao::popAgruparNotaEmUmaBoletaClick() {
  // Does two different things by the number of rows: a single note prints the boleto of its
  // renegotiation, and several go on to form duplicates together.
  if (!TemDados(queSel)) return;
  if (Marcadas().isEmpty()) MarcaLinha(queSel->RecNo() - 1);
  const QList<int> linhas = LinhasOperacao();
  if (linhas.size() == 1) {
    // The boleto of the note's renegotiation, when it has a bank number.
    const qint64 nuFin =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT MIN(R.NUFIN) FROM TGFFIN R WHERE R.RECDESP <> 0 AND R.NOSSONUM IS NOT"
                                        " NULL AND R.NOSSONUM <> '' AND R.NURENEG IN (SELECT F.NURENEG FROM TGFFIN F"
                                        " WHERE F.NUNOTA = :NUNOTA AND F.NURENEG IS NOT NULL)"),
                         conv::Nota(NuNotaDaLinha(linhas.first())))
            .toLongLong();
    // MIN over no rows is null and converts to 0, so a note without a numbered renegotiation title
    // ends here without a message. Of several titles the lowest NUFIN is printed.
    if (nuFin == 0) return;
    IniciaFuncoesImpressao();
    FuncoesImpressao().ImprimirBoletoTitulo(nuFin, 0, false, QString(), true);
    return;
  }
  // Only rows with status 'L' go on and the rest are dropped silently: of three marked with two
  // confirmed, two are grouped. An error is raised only when none is left.
  QList<qint64> confirmadas;
  for (int l : linhas)
    if (ValorDaLinha(l, "STATUSNOTA").toString().trimmed() == QLatin1String("L")) confirmadas << NuNotaDaLinha(l);
  if (confirmadas.isEmpty())
    throw Exception(QStringLiteral("Entre as notas selecionadas não existe nota confirmada."));
  RegistroFrmFormacaoDup::Nova()->FormarDuplicatasNotas(confirmadas);
}

bool TfrmSelecao::MarcadasComFinanceiroImediato() {
  // Stops at the first row that does not have ATUALFIN 1 and TIPATUALFIN 'I'; every row must meet
  // both.
  for (int l : LinhasOperacao())
    if (ValorDaLinha(l, "ATUALFIN").toLongLong() != 1 ||
        ValorDaLinha(l, "TIPATUALFIN").toString().trimmed() != QLatin1String("I"))
      return false;
  // With no rows the loop tests nothing, so an empty list has to answer false here.
  return TemDados(queSel);
}

// ---- warehouse and purchase requests -------------------------------------------------------

void TfrmSelecao::VerificaEnvioSeparacaoWMS(qint64 nuNota) {
  // True means items are still waiting to be sent, and the exception stops the billing of the
  // order.
  if (RegistroDmWMS::Instancia().ItensParaEnviarWMS(nuNota))
    throw Exception(QStringLiteral("O pedido número único: ") + QString::number(nuNota) +
                    QStringLiteral(" não está liberado para faturamento.") + QStringLiteral("\n\r") +
                    QStringLiteral("Existem itens que não foram enviados para Separação no WMS."));
}

// Sends the marked notes, or the current one, to receiving or to dispatch. The type is read from
// the current row and applied to the whole selection.
void TfrmSelecao::popEnviarWMSClick() {
  if (!TemDados(queSel)) return;
  if (Marcadas().isEmpty()) MarcaLinha(queSel->RecNo() - 1);
  const QList<int> linhas = LinhasOperacao();
  QList<qint64> notas;
  for (int l : linhas) notas << NuNotaDaLinha(l);
  const qint64 atual = conv::Inteiro(*queSel, "NUNOTA");
  const QString tipo = conv::Texto(*queSel, "TIPATUALWMS");
  TdmWMS& wms = RegistroDmWMS::Instancia();
  if (tipo == QLatin1String("E")) {
    // Several notes in one receipt are accepted only when the warehouse module allows it, and the
    // test comes before anything is sent.
    if (notas.size() > 1 && !wms.VariasNotasPorRecebimento)
      throw Exception(QStringLiteral("Não é permitido selecionar mais de uma Nota p/Recebimento. Cada Nota deve ser "
                                     "recebida separadamente."));
    wms.EnviaSelecaoRecebimento(notas);
  } else if (tipo == QLatin1String("B")) {
    // The module is held by reference and keeps its state between calls, so the flag is dropped on
    // leaving, even if the sending throws.
    struct SemOrdem {
      TdmWMS& w;
      ~SemOrdem() { w.SemOrdemCarga = false; }
    } semOrdem{wms};
    // On the J, Q and T sides a load order that is zero sets the flag; on the P side it stays
    // false even then.
    wms.SemOrdemCarga = QStringLiteral("JQT").contains(Letra) && conv::InteiroOpcional(*queSel, "ORDEMCARGA") == 0;
    wms.EnviaSelecaoExpedicao(notas, QString(Letra));
  } else {
    // Any other type sends nothing, so the list is not reopened either.
    return;
  }
  // Uses the number read before the sending as the key for the refreshed list.
  ReabreDataSet(queSel, QStringLiteral("NUNOTA"), {atual});
}

namespace frm_selecao_envios {

bool ConfirmaSolicitacao(const QString& pergunta) {
  return ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
}

}  // namespace frm_selecao_envios

// Common body of the two entries below: semEstoque picks the question and is passed on to limit
// the request to products without stock. Answering No returns quietly, unlike
// popRetirarLigacaoClick, which throws.
void TfrmSelecao::GeraSolicitacaoCompra(bool semEstoque) {
  if (!TemDados(queSel)) return;
  if (!ConfirmaSolicitacao(semEstoque ? QStringLiteral("Confirma a geração de Solicitação de Compras\npara produtos sem "
                                                       "estoque?")
                                      : QStringLiteral("Confirma a geração de Solicitação de Compras?")))
    return;
  // Created on the first request, then reused; the form is its parent and deletes it.
  if (!cotacao_) cotacao_ = new TdmCotacao(dm_, this);
  cotacao_->GeraSolicitacaoCompra(conv::Inteiro(*queSel, "NUNOTA"), semEstoque, false);
}

void TfrmSelecao::popGerarSolicitCompraClick() { GeraSolicitacaoCompra(false); }
void TfrmSelecao::popGerarSolicitCompraValEstClick() { GeraSolicitacaoCompra(true); }

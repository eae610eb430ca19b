/*
 * Settles whether a limit broken by the window's note is already released or still needs a
 * request, and links the window to the note engine's release rules. Most checks hand the rule the
 * note, the values gathered by Cabecalho and the window's release access; SolicitaLiberacao then
 * weighs the stored release against the limit and files through ArquivaPedido when it is still
 * broken. A request bound for the dialog while a transaction is open is parked in the window's
 * PedidosAdiados until a later call finds none open. The TfrmResumo methods at the end forward to
 * one TResumoLiberacoes, made on first use.
 */
#include "commercial/noteheader/resumoLiberacoes.h"

#include <QDateTime>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace resumoLiberacoes {
// Money values are compared as the stored fixed point (4 places).
using num::ParaMoeda;

// The events whose request carries the caller's text as its observation.
bool RlbObservacaoNoPedido(int evento) { return evento == 22 || evento == 42 || evento == 56 || evento == 61; }

// Compared as a whole with the stored observation in SolicitaLiberacao, so changing one character
// here stops existing order releases from being recognised.
const char* const kRlbPedidoLiberado = "VORDALINE - LIBERADO NO PEDIDO";

}  // namespace resumoLiberacoes
}  // namespace

// limite is both input and output: its sign on entry chooses maximum or minimum, and on return it
// holds the limit in force. The result is not simply "allowed": it is also false when the limit
// was respected from the start and no release moved it, in which case nothing is filed.
bool TResumoLiberacoes::SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                                          num::Decimal valorAtual, num::Decimal& limite) {
  // Requests that waited for a transaction to end are filed first.
  ArquivaPedidosAdiados();
  // 1. and 2. No note yet, or a complementary invoice: nothing to ask.
  if (nuNota == 0 || DmEst().EhNFComplementar(nuNota)) {
    limite = valorAtual;
    return true;
  }
  TDmTSI* dm = j_.Dm();
  // Without a data module limite keeps the caller's value and no request is filed.
  if (!dm) return false;
  const QString tabela = TdmAtrasoComercial::TabelaEvento(evento);
  // 3. Only the first row counts: a refused one first, then the highest order.
  const std::optional<TdmNumeracaoMotor::TLiberacaoLida> linha =
      TdmNumeracaoMotor::PrimeiraLiberacao(*dm, nuNota, tabela, evento);
  // Stays zero when no release row exists, which neither raises a maximum nor passes the non-zero
  // test of a minimum.
  num::Decimal liberado;
  bool temDhLib = false;
  TDateTime dhLib = 0;
  if (linha) {
    // Tested before the tolerance days and the limit comparison, so a refusal stops the operation
    // even where those would have let the note through; limite is still untouched here.
    if (linha->Reprovada) throw Exception(QString::fromUtf8("Solicitação de Liberação reprovada."));
    liberado = linha->VlrLiberado;
    temDhLib = linha->TemDhLib;
    if (temDhLib) dhLib = linha->DhLib;
    // 4. Released in the order: the order's release text counts only on an
    // answered row (a liberator and the time of the answer); a text alone
    // is no approval.
    if ((evento == 21 || evento == 27) && linha->Observacao == QLatin1String(resumoLiberacoes::kRlbPedidoLiberado) &&
        temDhLib && linha->CodUsuLib != 0)
      limite = valorAtual;
  }

  // 5. A credit or overdue liberation stays valid for DIASTOLCREATR days.
  CarregarParamComerciais();
  // The last day is exclusive: with DiasTolCreAtr = 5, an answer given on the 10th holds through
  // the 14th, and on the 15th (10 + 5 > 15 is false) the normal comparison applies again. The time
  // of day is dropped by DateOf.
  if ((evento == 3 || evento == 8) && ParamComerciais.DiasTolCreAtr > 0 && temDhLib &&
      os::DateOf(dhLib) + ParamComerciais.DiasTolCreAtr > dm->DataServidor()) {
    limite = valorAtual;
    return true;
  }

  // resultado records that a released value moved the limit; pede records that the limit is still
  // broken after that move. Both can be true, and then the request wins and the method returns
  // false.
  bool resultado = false;
  bool pede = false;
  // Zero counts as a maximum, so with a limit of 0 and no release a current value of 5 files a
  // request.
  const bool minimo = limite < num::Decimal();
  if (!minimo) {
    // 6. A maximum: a larger released value raises it.
    if (resumoLiberacoes::ParaMoeda(liberado) > resumoLiberacoes::ParaMoeda(limite)) {
      // With a limit of 100 and 120 released, the limit becomes 120: a current value of 110
      // returns true, while 150 still files a request, showing 120 as its limit.
      limite = liberado;
      resultado = true;
    }
    pede = resumoLiberacoes::ParaMoeda(limite) < resumoLiberacoes::ParaMoeda(valorAtual);
  } else {
    // 7. A minimum of the absolute value: a smaller released value lowers it.
    limite = -limite;
    // A released value of 0 means no release here; without this test a note with no row would have
    // its minimum lowered to 0 and pass. With limite = -10 and 8 released, the minimum becomes 8,
    // so a current value of 9 returns true and 7 files a request.
    if (resumoLiberacoes::ParaMoeda(liberado) != 0 &&
        resumoLiberacoes::ParaMoeda(liberado) < resumoLiberacoes::ParaMoeda(limite)) {
      limite = liberado;
      resultado = true;
    }
    // From here the caller's limite is positive even when nothing is asked, so passing the same
    // variable again would make it a maximum.
    pede = resumoLiberacoes::ParaMoeda(limite) > resumoLiberacoes::ParaMoeda(valorAtual);
  }
  if (!pede) return resultado;

  TfrmResumo::TPedidoLiberacao p;
  p.NuChave = nuNota;
  p.Evento = evento;
  p.Tabela = tabela;
  p.VlrAtual = valorAtual;
  p.VlrLimite = limite;
  p.VlrTotal = valorBase;
  // Requests for a minimum go without the caller's text, whatever the event.
  if (!minimo && resumoLiberacoes::RlbObservacaoNoPedido(evento)) p.Observacao = texto;
  ArquivaPedido(p);
  // Set after filing, so an exception raised while filing leaves the note unmarked; a request that
  // was only parked marks it too.
  j_.LiberacaoPendente = true;
  limite = valorAtual;
  return false;
}

// The engine's own request handler, when one is set, takes the request at once, even inside a
// transaction; the parking below concerns only the dialog.
void TResumoLiberacoes::ArquivaPedido(const TfrmResumo::TPedidoLiberacao& p) {
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (motor && motor->SolicitaLiberacao) {
    TSolicitacaoLiberacao s;
    s.NuChave = p.NuChave;
    s.Evento = p.Evento;
    s.Tabela = p.Tabela;
    s.VlrAtual = p.VlrAtual;
    s.VlrLimite = p.VlrLimite;
    s.VlrTotal = p.VlrTotal;
    s.Observacao = p.Observacao;
    motor->SolicitaLiberacao(s, QString(), false);
    return;
  }
  TDmTSI* dm = j_.Dm();
  // The request dialog stores its request with a commit: inside a
  // transaction the check did not start, the request waits until that
  // transaction is over.
  if (dm && dm->dba.InTransaction()) {
    j_.PedidosAdiados << p;
    return;
  }
  TfrmSolicitLibLimite dlg;
  dlg.SolicitarLiberacao(p.NuChave, p.Evento, p.Tabela, p.VlrAtual, p.VlrLimite, p.VlrTotal, 0, p.Observacao);
}

void TResumoLiberacoes::ArquivaPedidosAdiados() {
  TDmTSI* dm = j_.Dm();
  if (j_.PedidosAdiados.isEmpty() || (dm && dm->dba.InTransaction())) return;
  const QList<TfrmResumo::TPedidoLiberacao> pedidos = j_.PedidosAdiados;
  // The list is copied and emptied before filing because ArquivaPedido may append to it again;
  // clearing it after the loop would drop a request parked anew.
  j_.PedidosAdiados.clear();
  for (const TfrmResumo::TPedidoLiberacao& p : pedidos) ArquivaPedido(p);
}

// Built afresh for each check, so parameters and row state are those of the moment. The functions
// capture this object and run only when a rule calls them, so the result must not outlive it.
// queTGFCAB must exist, and the margin and evaluator functions also need a data module, which the
// checks here test before calling.
regrasLiberacao::TCabecalhoLiberacao TResumoLiberacoes::Cabecalho() {
  const TParamResumo& p = j_.Param();
  regrasLiberacao::TCabecalhoLiberacao c;
  c.ValDescMax = p.ValDescMax;
  c.DescTroca = p.DescTroca;
  c.VordaLine = p.VordaLine;
  c.DescMaxTpn = p.DescMaxTpn;
  c.DistJDConf = p.DistJDConf;
  c.ModoPrecoMP = p.ModoPrecoMP;
  c.BloqVendaVist = p.BloqVendaVist;
  c.AliqDesc = p.AliqDesc;
  c.NotaInterestadual = j_.NotaInterestadual;
  c.Estado = j_.queTGFCAB->State();
  c.ParamLogico = [this](const QString& k) { return j_.LeParamLogico(k); };
  c.ParamInteiro = [this](const QString& k) { return j_.LeParamInteiro(k); };
  c.ClassificacaoICMS = [this] { return j_.ClassificacaoICMS(); };
  c.ValorBonificacao = [this] { return num::Dec(j_.ValorBonificacao()); };
  // Gives one entry per item window that exists, products before services; a missing window leaves
  // no empty entry, so a position in the list does not tell which kind it is.
  c.DescontosItens = [this] {
    QList<regrasLiberacao::TDescontosItens> somas;
    for (TfrmNotaItens* itens : {j_.ItensProdutos, j_.ItensServicos}) {
      if (!itens) continue;
      const TfrmNotaItens::TSomaDescontos s = itens->SomaDescontosItens(true);
      regrasLiberacao::TDescontosItens d;
      d.DescontoMaximo = num::Dec(s.DescontoMaximo);
      d.DescontoDado = num::Dec(s.DescontoDado);
      d.BaseValorItens = num::Dec(s.BaseValorItens);
      d.DescontoSemMaximo = num::Dec(s.DescontoSemMaximo);
      d.AbatimentoInterestadual = num::Dec(s.AbatimentoInterestadual);
      d.TemQtdNegativa = s.TemQtdNegativa;
      somas << d;
    }
    return somas;
  };
  // The margin module is kept on the window rather than here, so one already made there is reused.
  c.Margem = [this]() -> TdmMargem& {
    if (!j_.MargemNota) j_.MargemNota = new TdmMargem(*j_.Dm(), &j_);
    return *j_.MargemNota;
  };
  c.Avaliador = [this]() -> TfrmAvaliador& {
    if (!avaliador_) avaliador_ = new TfrmAvaliador(*j_.Dm(), &j_);
    return *avaliador_;
  };
  c.Aviso = [](const QString& texto) { ui::ShowMessage(texto); };
  return c;
}

bool TResumoLiberacoes::DispensaAnaliseCredito() {
  TDmTSI* dm = j_.Dm();
  return dm && regrasLiberacao::DispensaAnaliseCredito(*dm, j_.NotaVista(), j_.Param().BloqVendaVist);
}

bool TResumoLiberacoes::EhVendaConsumidor() {
  TDmTSI* dm = j_.Dm();
  return dm && regrasLiberacao::EhVendaConsumidor(*dm, j_.NotaVista());
}

// Without a data module the remembered partner goes back to 0, so an earlier examination is not
// carried over to a later check.
void TResumoLiberacoes::ValidaAtraso(bool verificaSempre) {
  TDmTSI* dm = j_.Dm();
  if (!dm) {
    j_.ParceiroAtrasoVerificado = 0;
    return;
  }
  regrasLiberacao::ValidaAtraso(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes(), verificaSempre,
                                j_.ParceiroAtrasoVerificado, j_.LiberacaoPendente);
}

void TResumoLiberacoes::ValidaLimiteCredito() {
  if (TDmTSI* dm = j_.Dm()) regrasLiberacao::ValidaLimiteCredito(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes());
}

// Needs neither the data module nor Cabecalho, so unlike its neighbours it also runs when the
// window has no data module.
void TResumoLiberacoes::ValidaCreditoMedia() { regrasLiberacao::ValidaCreditoMedia(j_.NotaVista(), j_.Liberacoes()); }

void TResumoLiberacoes::ValidaPrazos() {
  if (TDmTSI* dm = j_.Dm()) regrasLiberacao::ValidaPrazos(*dm, j_.NotaVista(), j_.Liberacoes());
}

void TResumoLiberacoes::ValidaDescontoNota() {
  if (TDmTSI* dm = j_.Dm()) regrasLiberacao::ValidaDescontoNota(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes());
}

void TResumoLiberacoes::ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo,
                                                     num::Decimal abatimento) {
  if (TDmTSI* dm = j_.Dm())
    regrasLiberacao::ValidaDescontoTipoNegociacao(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes(), desconto,
                                                  descontoSemMaximo, abatimento);
}

void TResumoLiberacoes::ValidaLucroMinimo() {
  if (TDmTSI* dm = j_.Dm()) regrasLiberacao::ValidaLucroMinimo(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes());
}

void TResumoLiberacoes::ValidaMargemMinima() {
  if (TDmTSI* dm = j_.Dm()) regrasLiberacao::ValidaMargemMinima(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes());
}

void TResumoLiberacoes::VerificaDiasSemNegociar(qint64 codParc, bool posting) {
  if (TDmTSI* dm = j_.Dm())
    regrasLiberacao::VerificaDiasSemNegociar(*dm, j_.NotaVista(), Cabecalho(), j_.Liberacoes(), codParc, posting);
}

// The delete sits here because TResumoLiberacoes is a complete type in this file; its header
// includes frmResumo.h, so the window's header cannot see the full class, and deleting an
// incomplete type may skip its destructor.
void TfrmResumo::TApagaParte::operator()(TResumoLiberacoes* p) const { delete p; }

// The same object serves the window from the first call on, which keeps the evaluator it made
// available to later checks.
TResumoLiberacoes& TfrmResumo::LiberacoesDaNota() {
  if (!LiberacoesDaNota_) LiberacoesDaNota_.reset(new TResumoLiberacoes(*this));
  return *LiberacoesDaNota_;
}

// This and the methods below only forward, so callers keep using the window while the logic stays
// in TResumoLiberacoes; a changed signature has to be changed in both classes.
bool TfrmResumo::SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                                   num::Decimal valorAtual, num::Decimal& limite) {
  return LiberacoesDaNota().SolicitaLiberacao(nuNota, evento, texto, valorBase, valorAtual, limite);
}
void TfrmResumo::ArquivaPedido(const TPedidoLiberacao& pedido) { LiberacoesDaNota().ArquivaPedido(pedido); }
void TfrmResumo::ArquivaPedidosAdiados() { LiberacoesDaNota().ArquivaPedidosAdiados(); }
void TfrmResumo::ValidaDescontoNota() { LiberacoesDaNota().ValidaDescontoNota(); }
void TfrmResumo::ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo,
                                              num::Decimal abatimento) {
  LiberacoesDaNota().ValidaDescontoTipoNegociacao(desconto, descontoSemMaximo, abatimento);
}
void TfrmResumo::ValidaLucroMinimo() { LiberacoesDaNota().ValidaLucroMinimo(); }
void TfrmResumo::ValidaMargemMinima() { LiberacoesDaNota().ValidaMargemMinima(); }
void TfrmResumo::ValidaAtraso(bool verificaSempre) { LiberacoesDaNota().ValidaAtraso(verificaSempre); }
void TfrmResumo::ValidaLimiteCredito() { LiberacoesDaNota().ValidaLimiteCredito(); }
void TfrmResumo::ValidaCreditoMedia() { LiberacoesDaNota().ValidaCreditoMedia(); }
void TfrmResumo::ValidaPrazos() { LiberacoesDaNota().ValidaPrazos(); }
void TfrmResumo::VerificaDiasSemNegociar(qint64 codParc, bool posting) {
  LiberacoesDaNota().VerificaDiasSemNegociar(codParc, posting);
}
bool TfrmResumo::DispensaAnaliseCredito() { return LiberacoesDaNota().DispensaAnaliseCredito(); }
bool TfrmResumo::EhVendaConsumidor() { return LiberacoesDaNota().EhVendaConsumidor(); }

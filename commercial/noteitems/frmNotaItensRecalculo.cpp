// Walks over all items of a tab after a change of the header: the repricing
// after a partner, company, seller or negotiation-type change, the taxes
// again after the header's spreads, and the spreading of the header's
// discount percentage, all through one walk (PercorreItensEmUnidade). A walk stores each item
// itself, with the item's store rules (checks before, steps after) and the
// VLRIPI rule detached for its duration and bound again on every path; the
// on-line walk is one unit of work, undone whole by a refusal.
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/noteitems/valoresItem.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"

using num::Decimal;

std::function<void(qint64)> TfrmNotaItensGrade::PassoReprecificacao;

namespace {
namespace frmNotaItensRecalculo {

// The item dataset's store rules and the VLRIPI change rule, detached for a
// walk and bound again when it ends, also on failure.
class SemRegrasGravacao {
 public:
  SemRegrasGravacao(db::DataSet& ds, bool tambemAntesEditar)
      : ds_(ds), antesGravar_(ds.BeforePost), depoisGravar_(ds.AfterPost), antesEditar_(ds.BeforeEdit),
        tambemAntesEditar_(tambemAntesEditar) {
    ds_.BeforePost = nullptr;
    ds_.AfterPost = nullptr;
    if (tambemAntesEditar_) ds_.BeforeEdit = nullptr;
    if (db::Field* ipi = ds_.FindField(QStringLiteral("VLRIPI"))) {
      ipi_ = ipi;
      mudancaIPI_ = ipi->OnChange;
      ipi->OnChange = nullptr;
    }
  }
  ~SemRegrasGravacao() {
    ds_.BeforePost = antesGravar_;
    ds_.AfterPost = depoisGravar_;
    if (tambemAntesEditar_) ds_.BeforeEdit = antesEditar_;
    // The fields of a reopened list are new objects: the old one is gone.
    if (ipi_ && ds_.Active() && ds_.FindField(QStringLiteral("VLRIPI")) == ipi_) ipi_->OnChange = mudancaIPI_;
  }
  SemRegrasGravacao(const SemRegrasGravacao&) = delete;
  SemRegrasGravacao& operator=(const SemRegrasGravacao&) = delete;

 private:
  db::DataSet& ds_;
  db::DataSetEvent antesGravar_, depoisGravar_, antesEditar_;
  bool tambemAntesEditar_;
  db::Field* ipi_ = nullptr;
  std::function<void(db::Field&)> mudancaIPI_;
};

// A null tax base written by the tax steps becomes 0.
void ZeraBaseNula(db::DataSet& ds, const char* campo) {
  if (db::Field* f = ds.FindField(QLatin1String(campo)); f && f->IsNull()) {
    const bool somenteLeitura = f->ReadOnly;
    f->ReadOnly = false;
    const auto volta = qScopeGuard([f, somenteLeitura] { f->ReadOnly = somenteLeitura; });
    f->SetAsFloat(0);
  }
}

}  // namespace frmNotaItensRecalculo
}  // namespace

void TfrmNotaItensGrade::ReprecificaItens() {
  if (EstaVazio() || !dsetSingle->Active()) return;
  const bool fob = Ligado(QStringLiteral("DESCFOB")) || Ligado(QStringLiteral("PERCDESCFOB"));
  const qint64 recPreco = Inteiro(QStringLiteral("RECPRECOTPV"));
  // RECPRECOTPV 2: prices stay as typed, unless the FOB discounts or a
  // supplier price table ask for them again.
  if (recPreco == 2 && !fob && !RepreciacaoForcada) return;
  // The raw materials are repriced only when their prices make the item's.
  const bool modoMP = MPPrecoPe || Ligado(QStringLiteral("EDITMPSOMCUSTO")) || MPSomaPrecoLogico ||
                      Ligado(QStringLiteral("EDITMPSOMAEXT"));
  if (AbaMateriaPrima && !modoMP) return;
  TabelaEscolhida = -1;
  db::DataSet& ds = *dsetSingle;
  try {
    ds.First();
  } catch (...) {
    if (ds.State() == db::DataSetState::Insert) ds.Cancel();
    throw;
  }
  TDmTSI* dm = DmAtivo();
  TdmNumeracaoMotor* motor = MotorNumeracao();
  const int decVlr = DecVlr();
  PercorreItensEmUnidade(OnLine(), [&] {
    const int produto = ProdutoAtual();
    if (recPreco != 1 && !fob && !RepreciacaoForcada && dmProd &&
        dmProd->TipLancNota(produto).trimmed() != QLatin1String("Q"))
      return;
    if (Campo("NUTAB").IsNull()) return;
    if (PassoReprecificacao) PassoReprecificacao(Campo("SEQUENCIA").AsInteger());
    ds.Edit();
    if (Ligado(QStringLiteral("RECDESCTPV"))) {
      PoeDec("PERCDESC", Decimal());
      PoeDec("VLRDESC", Decimal());
    }
    // The price again: in the product's unit, a tinted paint in its own
    // unit, or through the unit change of the alternative unit.
    if (!EhUnidadeAlternativa() || KitTinta)
      BuscaPreco();
    else
      dsetSingleCODVOLChange(Campo("CODVOL"));
    if (modoMP && !AbaMateriaPrima) {
      if (Ligado(QStringLiteral("EDITMPSOMCUSTO"))) SomaCustoMateriaPrima(true);
      if (SomaMateriaPrima() && !MPPrecoPe) TotalizaMateriaPrima(true, Ligado(QStringLiteral("EDITMPSOMAEXT")));
    }
    const QString usarCusto = CampoTOP("USARPRECOCUSTO");
    if (dm && dm->ChavesDV.RegraTabela == 7 && EhVenda && Campo("NUTAB").IsNull() &&
        (usarCusto == QLatin1String("P") || usarCusto == QLatin1String("D")))
      throw Exception(QStringLiteral("Vendedor não habilitado para este Tipo de Negociação."));
    // A bonus item is priced at its cost less the bonus per unit.
    if (Ligado(QStringLiteral("DESCBONIF")) && ds.FindField(QStringLiteral("VLRDESCBONIF")) &&
        Decimal() < Dec("VLRDESCBONIF") && Decimal() < Dec("VLRCUS")) {
      if (Dec("VLRUNIT") != Dec("VLRCUS"))
        throw Exception(QString::fromUtf8("Bonificação é incompatível com digitação de preço."));
      PoeDec("VLRUNIT", valoresItem::PrecoBonificado(Dec("VLRCUS"), Dec("VLRDESCBONIF"), Dec("QTDNEG"), decVlr));
      CalculaTotal(false);
    }
    LimpaImpostos();
    if (motor) motor->LimpaICMSItem(ds);
    CalculaICMS(true);
    frmNotaItensRecalculo::ZeraBaseNula(ds, "BASEICMS");
    frmNotaItensRecalculo::ZeraBaseNula(ds, "BASEIPI");
    const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
    const Decimal vlrDesc = Dec("VLRDESC"), vlrTot = Dec("VLRTOT");
    ds.Post();
    if (!modoMP && !AbaMateriaPrima) RateiaPrecoKit(NuNota(), static_cast<int>(sequencia), vlrDesc, vlrTot);
  });
}

void TfrmNotaItensGrade::PercorreItensEmUnidade(bool emTransacao, const std::function<void()>& passo) {
  // The display frozen, the store rules detached and the recalculation mark
  // on for the whole walk, each restored on every path; with emTransacao the
  // walk and the pending updates it applies are one unit of work, undone
  // whole (the list read again) when an item refuses.
  db::DataSet& ds = *dsetSingle;
  const bool marca = recalculando_;
  recalculando_ = true;
  const auto desmarca = qScopeGuard([this, marca] { recalculando_ = marca; });
  ds.DisableControls();
  const auto reativa = qScopeGuard([&ds] { ds.EnableControls(); });
  std::optional<db::Transaction> transacao;
  if (emTransacao) transacao.emplace(dsetSingle->Database());
  try {
    // The walk computes from the items as stored now, under the note's row
    // lock: an item another user saved since the list was read is spread
    // over with its stored values, never with those the list held.
    if (transacao && !dsetSingle->UpdatesPending() && !TfrmNotaItensGrade::Editando(ds)) {
      TravaNota();
      AtualizaItens();
    }
    frmNotaItensRecalculo::SemRegrasGravacao semRegras(ds, false);
    for (ds.First(); !ds.Eof(); ds.Next()) passo();
    AplicaAlteracoesPendentes();
    if (transacao) transacao->Commit();
  } catch (...) {
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
    if (transacao) {
      transacao->Rollback();
      transacao.reset();
      AtualizaItens();
    }
    throw;
  }
  AtualizaItens();
}

void TfrmNotaItensGrade::RecalculaImpostos(TfrmNotaItens* ligado, bool calculaICMS) {
  // The taxes of every item again after the header's interest and discount
  // were spread or the quantities multiplied: the pending item settled and
  // the list read again first; each item's raw materials summed into it
  // where the tab works so; a linked tab recomputes its own after each item.
  ConfirmaItemEmEdicao();
  if (AbaMateriaPrima && Cabecalho && !dsetSingle->Active()) AbreItens();
  AtualizaItens();
  if (EstaVazio() || !dsetSingle->Active()) return;
  const QString calcIcms = CampoTOP("CALCICMS");
  if (calcIcms == QLatin1String("A")) return;
  if (calcIcms == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L")) return;
  db::DataSet& ds = *dsetSingle;
  const bool somaExtras = Ligado(QStringLiteral("EDITMPSOMAEXT"));
  const bool somaCusto = !AbaMateriaPrima && Ligado(QStringLiteral("EDITMPSOMCUSTO"));
  PercorreItensEmUnidade(OnLine(), [&] {
    ds.Edit();
    LimpaImpostos();
    if (SomaMateriaPrima()) TotalizaMateriaPrima(true, somaExtras);
    if (somaCusto) SomaCustoMateriaPrima(true);
    if (MPPrecoPe)
      if (db::Field* base = ds.FindField(QStringLiteral("BASEICMS"))) {
        const bool somenteLeitura = base->ReadOnly;
        base->ReadOnly = false;
        base->Clear();
        base->ReadOnly = somenteLeitura;
      }
    CalculaICMS(calculaICMS);
    ds.Post();
    if (ligado) ligado->RecalculaImpostos(nullptr, true);
  });
}

void TfrmNotaItensGrade::AplicaDescontoCabecalho() { EspalhaDescontoCabecalho(0); }
void TfrmNotaItensGrade::AplicaDescontoCabecalhoLimitado() { EspalhaDescontoCabecalho(1); }
void TfrmNotaItensGrade::AplicaDescontoCabecalhoTodos() { EspalhaDescontoCabecalho(2); }

void TfrmNotaItensGrade::EspalhaDescontoCabecalho(int modo) {
  // 0: every item, p + h at most 100; 1: products not on promotion, held to
  // the product's maximum; 2: every item, held to the maximum outside
  // promotions, at most 100.
  TfrmNotaItensGrade& aba = *this;
  if (aba.EstaVazio() || aba.Inteiro(QStringLiteral("RECPRECOTPV")) == 2 || !aba.dsetSingle->Active()) return;
  if (!aba.OnLine()) throw Exception(QStringLiteral("Não pode ser usado com Atualização on-line desligada."));
  db::DataSet& ds = *aba.dsetSingle;
  const Decimal h = Decimal::De(aba.Cabecalho && aba.Cabecalho->FindField(QStringLiteral("PercDesc"))
                                    ? aba.Cabecalho->FieldByName(QStringLiteral("PercDesc")).AsFloat()
                                    : 0.0);
  TdmNumeracaoMotor* motor = TfrmNotaItensGrade::MotorNumeracao();
  PercorreItensEmUnidade(true, [&] {
    const int produto = aba.ProdutoAtual();
    const bool promocao = dmProd && dmProd->EmPromocao(produto);
    if (modo == 1 && promocao) return;
    std::optional<Decimal> maximo;
    if (modo != 0 && !promocao) maximo = Decimal::De(dmProd ? dmProd->DescMax(produto) : 0);
    const Decimal novo = valoresItem::PercentualComCabecalho(aba.Dec("PERCDESC"), h, maximo, modo != 1);
    ds.Edit();
    aba.PoeDec("PERCDESC", novo);
    aba.CalculaValorDesconto();
    aba.LimpaImpostos();
    if (motor) motor->LimpaICMSItem(ds);
    aba.CalculaICMS(true);
    ds.Post();
  });
}

void TfrmNotaItensGrade::DefineTabelaFornecedor(int codTab, bool aplica) {
  // What the price lookup reads: while the table applies it prices the items.
  TabelaCompraParceiro = codTab;
  PrecoUnitarioTravado = aplica;
  if (db::Field* unitario = dsetSingle->Active() ? dsetSingle->FindField(QStringLiteral("VLRUNIT")) : nullptr)
    unitario->ReadOnly = aplica;
}

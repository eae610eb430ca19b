/*
 * Callbacks hand their work to the module behind m_; the only state held here is one saved copy of
 * its item totals, which links GuardaTotaisItem to RestauraTotaisItem.
 */
#include "print/preenchedorNota.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"

// The data a template names is loaded once, before the page renders: the
// note's IPI classification list and its item discount totals.
void TPreenchedorNota::LigaDados(const QString& modeloMaiusculo) {
  // The search is case-sensitive, so the template text must arrive in upper case.
  if (modeloMaiusculo.contains(QLatin1String("VCLAS"))) m_.CarregaClassificacao();
  // The tests run left to right: a null, closed or empty TGFCAB skips the load before NUNOTA is
  // read.
  if ((modeloMaiusculo.contains(QLatin1String("DESITEPROD")) || modeloMaiusculo.contains(QLatin1String("DESITESERV"))) &&
      m_.TGFCAB && m_.TGFCAB->Active() && !m_.TGFCAB->IsEmpty())
    m_.CarregaDescontosItens(m_.TGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
}

void TPreenchedorNota::VariaveisParcelas(bool somentePositivos) { m_.VariaveisParcelasNota(somentePositivos); }

void TPreenchedorNota::VariaveisCFOP() { m_.CarregaCFOP(); }

void TPreenchedorNota::ResetaVariaveisItem() { m_.LimpaVariaveisItem(); }

void TPreenchedorNota::LinhaConsulta(db::DataSet& consulta) { m_.TGFITEAfterScroll(consulta); }

void TPreenchedorNota::PreencheItem(db::DataSet& linha, TSecaoImpressao secao, bool itemExcluido) {
  Q_UNUSED(secao);
  m_.CarregaItem(linha, itemExcluido);
}

void TPreenchedorNota::PreencheItemCotacao(db::DataSet& linha) { m_.CarregaItemCotacao(linha); }

void TPreenchedorNota::PreencheTotaisPagina() {
  m_.CarregaTotais();
  m_.CarregaObsItens();
}

void TPreenchedorNota::PreencheRateio(db::DataSet& linha) { m_.CarregaRateio(linha); }

// There is one slot: a second save overwrites the first.
void TPreenchedorNota::GuardaTotaisItem() {
  acumulados_ = m_.Acumulados;
  faixas_ = m_.FaixasICMS;
}

// Needs an earlier GuardaTotaisItem. With 100 saved and an item adding 20, restoring gives 100, so
// refilling it yields 120, not 140.
void TPreenchedorNota::RestauraTotaisItem() {
  m_.Acumulados = acumulados_;
  m_.FaixasICMS = faixas_;
}

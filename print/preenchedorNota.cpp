#include "print/preenchedorNota.h"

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

void TPreenchedorNota::GuardaTotaisItem() {
  acumulados_ = m_.Acumulados;
  faixas_ = m_.FaixasICMS;
}

void TPreenchedorNota::RestauraTotaisItem() {
  m_.Acumulados = acumulados_;
  m_.FaixasICMS = faixas_;
}

#pragma once
// The note filler: while a note template renders, the item, quotation-item,
// CFOP, apportionment and page-total callbacks of the renderer run the
// template printer's note members.
#include "print/frmFuncoesImpressao.h"

class TPreenchedorNota : public TPreenchedorImpressao {
 public:
  explicit TPreenchedorNota(TfrmFuncoesImpressao& modulo) : m_(modulo) {}

  void LigaDados(const QString& modeloMaiusculo) override;
  void VariaveisCFOP() override;
  void VariaveisParcelas(bool somentePositivos) override;
  void ResetaVariaveisItem() override;
  void LinhaConsulta(db::DataSet& consulta) override;
  void PreencheItem(db::DataSet& linha, TSecaoImpressao secao, bool itemExcluido) override;
  void PreencheItemCotacao(db::DataSet& linha) override;
  void PreencheTotaisPagina() override;
  void PreencheRateio(db::DataSet& linha) override;
  void GuardaTotaisItem() override;
  void RestauraTotaisItem() override;

 private:
  TfrmFuncoesImpressao& m_;
  // The running item totals kept while a filled item may still move to the
  // next page.
  TAcumuladosNota acumulados_;
  QList<TFaixaICMS> faixas_;
};

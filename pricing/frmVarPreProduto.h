#pragma once
// "Variação de Preços de Produtos": the sale prices of products in the price
// tables over a period of validity dates, each with the previous price of
// the same product in the same table and the variation in value and in
// percent. Read only. The user's sort column and interval are kept under
// the settings key "estfvpve".
#include "pricing/frmVariacao.h"

namespace db {
class Query;
}

class TfrmVarPreProduto : public TfrmVariacao {
  Q_OBJECT
 public:
  explicit TfrmVarPreProduto(QWidget* parent = nullptr);

  db::Query* queTabelas = nullptr;   // the price tables for the second lookup
  db::Query* queAnterior = nullptr;  // the previous price of a row

  void FormCreate() override;
  void btnAplicarClick() override;
  void dsetSingleCalcFields(db::DataSet& ds);
  void griDetalheTitleButtonClick(db::Field& campo) override;
  static void dsetSingleVLRVENDAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void FormClose() override;

 private:
  QString TermoOrdem(bool ascendente) const;
};

#pragma once
// Product labels from stock ("Etiquetas de Produtos", type "ETQPRODUT"):
// the caller hands a product list and the stock query of the current
// product (parameter CODPROD); labels are printed per product and stock
// row, priced from a price table and its origin table, optionally in an
// alternative unit, the count taken from the dialog or from the stock
// quantity.
#include "base/report/filEtiqueta.h"
#include "platform/db/DataSet.h"
#include "platform/os/DateTime.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TforFiltros;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmEtiquetasPro : public TfilEtiqueta {
  Q_OBJECT
 public:
  explicit TfrmEtiquetasPro(QWidget* parent = nullptr);
  ~TfrmEtiquetasPro() override;

  void FormCreate() override;
  // Keeps the datasets, prepares the stock filter and the unit list of the
  // current product, and shows the dialog.
  void MostraProdutos(db::DataSet& produtos, db::Query& estoque);
  // The same without showing the dialog (callers that print in code).
  void CarregaProdutos(db::DataSet& produtos, db::Query& estoque);
  // Gives the stock query back as it came (its SQL text) and lets both
  // datasets go; run when the dialog closes.
  void LiberaDados();

  void btnOKClick(bool visualizar) override;
  void btnFiltrosClick();
  void PreparaDados() override;
  void EtiquetasDoProduto(int n);
  void IncluiEtiquetas(int n);
  int ConverteQtdUnidade(double quantidade);
  // Reopens the unit list for the current product and clears the chosen
  // unit.
  void AbreUnidades();

  db::DataSet* Produtos = nullptr;
  db::Query* Estoque = nullptr;
  db::Query* queTabelas = nullptr;
  db::Query* queUnidades = nullptr;
  TforFiltros* Filtros = nullptr;
  TPesqEdit* pesTabPrec = nullptr;
  QLineEdit* ediComplemento = nullptr;
  QLineEdit* ediControle = nullptr;
  TPesqEdit* pesEmpresa = nullptr;
  TPesqEdit* pesUnidade = nullptr;
  QCheckBox* chkQtdEstoque = nullptr;
  QCheckBox* chkTodosProdutos = nullptr;
  QCheckBox* chkTodosEstoque = nullptr;
  QPushButton* btnFiltros = nullptr;
  bool MultiplicaValorPreco = false;  // MULTVLRPRC
  TDateTime Hoje = 0;

 protected:
  void AdicionaConfiguracao(QStringList& linhas) override;
  void done(int r) override;

 private:
  QStringList sqlEstoque_;
};

#pragma once
// The alternative products of an item whose own stock does not suffice: the
// opener gives the list (CODPRODALT, REFERENCIA, DESCRPROD, CODLOCAL,
// CONTROLE, ESTOQUE, CODEMP), the needed quantity and the message shown at
// the top; OK takes the current row when its stock covers the quantity.
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class TTovGrade;
namespace db {
class DataSet;
}

class TfrmProdutosAlternativos : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmProdutosAlternativos(QWidget* parent = nullptr);

  QLabel* lblMensagem = nullptr;
  TTovGrade* griAlternativos = nullptr;

  void SetDataSet(db::DataSet* ds);
  void SetQuantidade(double q) { quantidade_ = q; }
  void SetMensagem(const QString& m);
  // Shows the dialog modally; true on OK.
  bool Executa();
  // "&Ok" and the grid's double click.
  void btnOKClick();

  static std::function<int(TfrmProdutosAlternativos&)> ExecutaModal;

 private:
  db::DataSet* ds_ = nullptr;
  double quantidade_ = 0;
};

#pragma once
// The financial sub-form of the note header: the note's titles (TGFFIN)
// shown read-only in a grid inside the header's panel. The other operations
// answer as the plain sub-form does.
#include <QPointer>

#include "base/servicos/frmNotaFinanceiro.h"

class QTableView;
namespace db {
class GridModel;
class Query;
}  // namespace db

class TfrmNotaFinanceiroTitulos : public TfrmNotaFinanceiro {
 public:
  TfrmNotaFinanceiroTitulos(QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho, QWidget* painel);
  ~TfrmNotaFinanceiroTitulos() override;

  db::Query* qryFinanceiro;
  db::GridModel* modelo;
  QTableView* grdFinanceiro;
  db::DataSet* Cabecalho;

  // Reads the titles of the header's note again (none without a note).
  void CarregaTitulos();
  QDate PrimeiroVencimento(qint64 nuNota) override;

 private:
  QPointer<QTableView> grade_;
};

// Registers the sub-form's factory (program start).
void RegistraNotaFinanceiro();

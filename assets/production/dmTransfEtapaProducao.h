#pragma once
// The samples of a received lot (TGFRAM), generated item by item when a
// purchase is confirmed, and the manufacturing and expiry dates of a stock
// lot.
#include <memory>

#include "base/servicos/IDmTransfEtapa.h"

class TfrmAvaliador;

class TdmTransfEtapaProducao : public TdmTransfEtapa {
 public:
  explicit TdmTransfEtapaProducao(QObject* dono = nullptr);
  ~TdmTransfEtapaProducao() override;
  void TransfereEtapaItem(db::DataSet& item, db::DataSet& cabecalho) override { GeraAmostrasItem(item, cabecalho); }
  void GeraAmostrasItem(db::DataSet& item, db::DataSet& cabecalho);
  TDateTime DataValidadeLote(int codProd, int codEmp, const QString& controle, int codLocal);
  // The volumes a formula gives, rounded up to a whole number after the
  // value is rounded to 6 places (2.0000000001 is 2 volumes, 2.1 is 3).
  static double VolumesAmostra(double volumes);

 private:
  std::unique_ptr<TfrmAvaliador> avaliador_;
};

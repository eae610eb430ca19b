#pragma once
// Monthly fine and interest of titles kept in an index currency: the months
// from the due date (or the last stored month end) up to the write-off date
// are computed in memory from the currency's two monthly rates (TSICOT
// COTACAO and INDICE2), written to TGFJUM when the operation is confirmed,
// and divided between a title and the new title that takes its pending
// values. It opens and ends no transaction: its writes belong to the caller's.
#include <QObject>
#include <vector>

#include "base/servicos/dmTGF.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;

class TdmCalcJuroMensal : public QObject {
  Q_OBJECT
 public:
  // One accrued month of the current calculation.
  struct TMes {
    qint64 NuFin = 0;
    TDateTime Referencia = 0;
    num::Decimal VlrJuro, VlrJuroMes, VlrJuroMes2, VlrMulta, VlrMultaMes;
    num::Decimal Indice, Cotacao;  // the month's quote and second index, pro rata
    int CodMoeda = 0;
  };

  TdmCalcJuroMensal(TDmTSI& dm, const TdmTGF::TParametrosFinanceiro& parametros, QObject* dono = nullptr);

  // Discards the months of an earlier calculation.
  void LimpaCalculo();
  // Deletes the title's months after `data` that were not carried into the
  // accounts.
  void ExcluiJuroMensalNaoContabilizado(qint64 nuFin, TDateTime data);
  // Refuses a date before the title's last stored month end.
  void ConfereJuroMensalPosterior(qint64 nuFin, TDateTime data);
  // Appends the months up to dtBaixa and gives the accumulated interest and fine.
  void CalculaJuroMensal(qint64 nuFin, int codMoeda, num::Decimal vlrDesdob, num::Decimal vlrVendor, TDateTime dtVenc,
                         TDateTime dtBaixa, num::Decimal& vlrJuro, num::Decimal& vlrMulta);
  // Writes the months in memory to TGFJUM and ends the calculation.
  void GravaJuroMensal();
  bool TemJuroMensal(qint64 nuFin);
  // Divides the title's months: the origin keeps what is paid now, the
  // destination receives the rest. With a zero interest total every amount
  // stays on the origin.
  void TransfereJuroMensal(qint64 nuFinOrig, qint64 nuFinDest, num::Decimal vlrJuroTotal, num::Decimal vlrJuroBaixa,
                           num::Decimal vlrMultaBaixa);

  // The months in memory (memTGFJUM) and whether the calculation is open.
  const std::vector<TMes>& memTGFJUM() const { return meses_; }
  bool CalculoAberto() const { return aberto_; }

 private:
  void PosicionaCotacao(TDateTime data, num::Decimal& cotacao, num::Decimal& indice2);
  void ExcluiParciaisIntermediarios(qint64 nuFin);
  TDmTSI& dm_;
  TdmTGF::TParametrosFinanceiro param_;
  std::vector<TMes> meses_;
  bool aberto_ = false;
  TDateTime carimbo_ = 0;
  int codMoeda_ = 0;
};

#pragma once
// Monthly depreciation of one fixed asset: one movement (TCIMOV) and the
// month's balance (TCISAL), on the central data module's connection inside
// the caller's transaction (a savepoint in it; its own when none is open).
// A month already computed is computed again in place: its depreciation and
// closing movements and its balance row are replaced, never doubled.
#include <QDate>
#include <functional>

#include "base/servicos/IDmCalcDepreciacao.h"
#include "platform/num/Decimal.h"

class TDmTSI;

class TdmCalcDepreciacaoBens : public TdmCalcDepreciacao {
 public:
  explicit TdmCalcDepreciacaoBens(QObject* dono = nullptr);
  void CalculaDepreciacaoMes(int codProd, const QString& codBem, double vlrSaldo, double vlrAquisicao, double vlrDep,
                             TDateTime dtBaixa, TDateTime mes) override;
  // The entry of the note engine: the asset's month (its first day).
  void CalculaDepreciacao(int codProd, const QString& codBem, QDate referencia, QDate dtBaixa, num::Decimal vlrDep,
                          num::Decimal vlrAquisicao, num::Decimal vlrSaldo);
  void PreparaReferencia(QDate referencia);
  bool DepreciaBem(int codProd, const QString& codBem, QDate referencia, num::Decimal vlrDep,
                   num::Decimal vlrAquisicao, num::Decimal vlrSaldo);
  QDate DataNotaBaixa(int codProd, const QString& codBem);
  num::Decimal TaxaMensal(int codProd, const QString& codBem);
  bool TemMovtoBaixa(int codProd, const QString& codBem, QDate referencia);
  int UltimaSequencia(int codProd, const QString& codBem);

  // Called before the asset's row is locked (tests hold two sessions here).
  std::function<void()> AntesDeTravar;

 private:
  void GravaMovimento(int codProd, const QString& codBem, num::Decimal vlrDep, const QString& tipMov);
  void GravaSaldo(int codProd, const QString& codBem, num::Decimal saldo, num::Decimal totalDep);
  TDmTSI& dm_;
  bool centroResultado_ = false;
  bool temTaxasBem_ = false;
  bool temMovimentos_ = false;
  QDate referencia_;
  QDate fimMes_;
};

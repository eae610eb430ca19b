#pragma once
// Monthly depreciation of one asset (fixed assets). The assets subsystem
// registers its module; the default computes nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TdmCalcDepreciacao : public QObject {
 public:
  explicit TdmCalcDepreciacao(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmCalcDepreciacao")); }
  // One month (its first day) of depreciation of the asset.
  virtual void CalculaDepreciacaoMes(int codProd, const QString& codBem, double vlrSaldo, double vlrAquisicao,
                                     double vlrDep, TDateTime dtBaixa, TDateTime mes) {
    Q_UNUSED(codProd); Q_UNUSED(codBem); Q_UNUSED(vlrSaldo); Q_UNUSED(vlrAquisicao); Q_UNUSED(vlrDep);
    Q_UNUSED(dtBaixa); Q_UNUSED(mes);
  }
};
using RegistroDmCalcDepreciacao = TRegistroServico<TdmCalcDepreciacao>;

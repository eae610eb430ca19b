#pragma once
// The freight simulation with the choice of a carrier, which the storage
// and freight subsystem offers. Its default offers no carrier: the
// simulation ends without a choice.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfilSimularCalcFrete : public QObject {
 public:
  explicit TfilSimularCalcFrete(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("filSimularCalcFrete"));
  }
  // Simulates the freight of a load (company, destination partner, region
  // 0 for the partner's own, volume in m3, weight, value) and lets the user
  // choose a carrier; true when one was chosen.
  virtual bool Simula(int codEmp, qint64 codParcDest, int codReg, double volume, double peso, double valor) {
    Q_UNUSED(codEmp); Q_UNUSED(codParcDest); Q_UNUSED(codReg); Q_UNUSED(volume); Q_UNUSED(peso); Q_UNUSED(valor);
    return false;
  }
  // Set before Simula when the partner is the route's origin instead of
  // its destination.
  bool ParceiroOrigem = false;
  // The chosen carrier and its freight value.
  virtual qint64 Transportadora() const { return 0; }
  virtual double ValorFrete() const { return 0; }
};
using RegistroFilSimularCalcFrete = TRegistroServico<TfilSimularCalcFrete>;

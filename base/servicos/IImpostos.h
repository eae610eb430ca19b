#pragma once
// The configured further taxes of notes and titles as the earlier
// subsystems see them. The commercial library registers its module at
// program start; until it does, the default answers as if no such tax were
// configured: none is active, none applies, and every operation type passes
// the check.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class IImpostos : public QObject {
 public:
  explicit IImpostos(QObject* dono = nullptr) : QObject(dono) {}
  // True when at least one configured tax computed per document is active.
  virtual bool TemImpostos() { return false; }
  // True when some configured tax would be calculated for the company,
  // operation type, product, product group and partner.
  virtual bool TemImpostoAplicavel(int codEmp, int codTipOper, int codProd, int codGrupoProd, int codParc) {
    Q_UNUSED(codEmp); Q_UNUSED(codTipOper); Q_UNUSED(codProd); Q_UNUSED(codGrupoProd); Q_UNUSED(codParc);
    return false;
  }
  // Raises when the operation type's ICMS calculation mode (one letter)
  // cannot carry taxes that add to the ICMS or IPI base.
  virtual void ValidaCalculoTOP(const QString& modoCalculoICMS) { Q_UNUSED(modoCalculoICMS); }
};
using RegistroImpostos = TRegistroServico<IImpostos>;

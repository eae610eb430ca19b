#pragma once
// The tinted-paint module as notes and printing see it: whether tinted-paint
// support is available in the database, and the base product and colorant
// list of a tinted item. The note entry registers its module at program
// start; until it does, the default answers as an absent module: not
// available, empty descriptions.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TdmSuvinil : public QObject {
 public:
  explicit TdmSuvinil(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmSuvinil")); }
  virtual bool VerificaDisponivel() { return false; }
  // The description of the tinted item's base product, padded or cut to 40
  // characters.
  virtual QString DescricaoBase(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return QString();
  }
  // Whether the product and lot is a tinted paint made by a formula.
  virtual bool ProdutoTemFormula(int codProd, const QString& controle) {
    Q_UNUSED(codProd); Q_UNUSED(controle);
    return false;
  }
  // The formula price of the product and lot for a quantity of the unit
  // (divideMultiplica "D" or "M", as the unit converts).
  virtual double PrecoFormula(int codProd, const QString& controle, double quantidade,
                              const QString& divideMultiplica, const QString& codVol) {
    Q_UNUSED(codProd); Q_UNUSED(controle); Q_UNUSED(quantidade); Q_UNUSED(divideMultiplica); Q_UNUSED(codVol);
    return 0;
  }
  // The colorant list of a tinted item as text.
  virtual QString DescricaoColorantes(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return QString();
  }
};
using RegistroDmSuvinil = TRegistroServico<TdmSuvinil>;

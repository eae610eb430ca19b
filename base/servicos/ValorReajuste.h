#pragma once
// "Valor do Reajuste": the value of a currency asked of the user when an
// order is billed. The service central registers its dialog; the default
// answers as cancelled.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TValorReajuste : public QObject {
 public:
  explicit TValorReajuste(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("ValorReajuste")); }
  // The value typed for the named currency (above zero); false when the
  // user cancelled.
  virtual bool PedeValor(const QString& nomeMoeda, double& valor) {
    Q_UNUSED(nomeMoeda);
    valor = 0;
    return false;
  }
};
using RegistroValorReajuste = TRegistroServico<TValorReajuste>;

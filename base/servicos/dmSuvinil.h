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
  // The colorant list of a tinted item as text.
  virtual QString DescricaoColorantes(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return QString();
  }
};
using RegistroDmSuvinil = TRegistroServico<TdmSuvinil>;

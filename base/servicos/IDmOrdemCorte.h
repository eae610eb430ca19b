#pragma once
// The cutting order of a note item, printed from the item grid: the
// production module registers its own (one shared module, owned by the
// application); the default prints nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmOrdemCorte : public QObject {
 public:
  explicit TdmOrdemCorte(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmOrdemCorte")); }
  virtual void ImprimeOrdem(qint64 nuNota, int sequencia) { Q_UNUSED(nuNota); Q_UNUSED(sequencia); }
};
using RegistroDmOrdemCorte = TRegistroServico<TdmOrdemCorte>;

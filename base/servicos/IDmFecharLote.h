#pragma once
// The lot-closing module: closes the production lot of a note at its final
// stage. The subsystem of production lots registers its module; the default
// has no lot to close.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TDMFecharLote : public QObject {
 public:
  explicit TDMFecharLote(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("DMFecharLote")); }
  virtual void FechaLoteNota(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDMFecharLote = TRegistroServico<TDMFecharLote>;

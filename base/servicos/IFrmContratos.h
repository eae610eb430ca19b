#pragma once
// The contracts form ("Contratos") as the partner card's sheets reach it.
// The contracts subsystem registers its form; the default has no window.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TfrmContratos : public QObject {
 public:
  explicit TfrmContratos(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmContratos")); }
  // Whether a contracts window exists at all.
  virtual bool TemJanela() const { return false; }
  // Shows the contract in the contracts form; nothing without one.
  virtual void MostraContrato(qint64 numContrato) { Q_UNUSED(numContrato); }
};
using RegistroContratos = TRegistroServico<TfrmContratos>;

#pragma once
// "Vincular Caixas a Pedidos": boxes of closed drums linked to an order of
// one product. The purchasing subsystem registers its dialog; the default
// does nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmNotaCaixa : public QObject {
 public:
  explicit TfrmNotaCaixa(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmNotaCaixa")); }
  // Shows the dialog modally for the order; raises when the order cannot
  // take boxes.
  virtual void AbreNota(qint64 nuNota, qint64 numNota) { Q_UNUSED(nuNota); Q_UNUSED(numNota); }
};
using RegistroFrmNotaCaixa = TRegistroServico<TfrmNotaCaixa>;

#pragma once
// The budget and goal results of a note ("Resultados do Orçamento"). The
// default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfilAcum : public QObject {
 public:
  explicit TfilAcum(QObject* dono = nullptr) : QObject(dono) {}
  virtual void MostraSaldoMetas(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroFilAcum = TRegistroServico<TfilAcum>;

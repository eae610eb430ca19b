#pragma once
// Automatic apportionment of a note (TGFRAT) as the note engine and billing
// use it. The finance subsystem registers its module; the default
// apportions nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmCriterioRateio : public QObject {
 public:
  explicit TdmCriterioRateio(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmCriterioRateio")); }
  // Apportions the note by product or product group when its operation type
  // allows it; true when it did.
  virtual bool RateiaPorProdutoGrupo(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Apportions the note like the orders it serves; true when it did.
  virtual bool RateiaPelosPedidos(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
};
using RegistroDmCriterioRateio = TRegistroServico<TdmCriterioRateio>;

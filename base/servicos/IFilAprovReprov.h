#pragma once
// The approval and refusal history of a title or a note
// ("Aprovações/Reprovações"), shown modally. The default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfilAprovReprov : public QObject {
 public:
  explicit TfilAprovReprov(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibeHistorico(qint64 nuFin, qint64 nuNota) { Q_UNUSED(nuFin); Q_UNUSED(nuNota); }
};
using RegistroFilAprovReprov = TRegistroServico<TfilAprovReprov>;

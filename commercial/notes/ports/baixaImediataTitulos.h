#pragma once
// The write-off of a confirmed note's titles that its payment type marks
// for write-off at confirmation (one write-off window per title). The
// settlement subsystem registers its service; the default opens nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TBaixaTitulosNota : public QObject {
 public:
  explicit TBaixaTitulosNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("BaixaTitulosNota")); }
  virtual void BaixaTitulosNota(qint64 nuNota, bool fazCommit) { Q_UNUSED(nuNota); Q_UNUSED(fazCommit); }
};
using RegistroBaixaTitulosNota = TRegistroServico<TBaixaTitulosNota>;

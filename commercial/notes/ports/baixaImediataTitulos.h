#pragma once
// What the confirmation of a note asks of the settlement: the immediate
// write-off of the confirmed note's titles that its payment type marks for
// write-off at confirmation. RegistraBaixaTitulosNota installs the
// settlement's headless write-off (program start, tests); the default
// writes nothing off.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TBaixaTitulosNota : public QObject {
 public:
  explicit TBaixaTitulosNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("BaixaTitulosNota")); }
  virtual void BaixaTitulosNota(qint64 nuNota, bool fazCommit) { Q_UNUSED(nuNota); Q_UNUSED(fazCommit); }
};
using RegistroBaixaTitulosNota = TRegistroServico<TBaixaTitulosNota>;

// Makes the settlement's headless write-off the one the confirmation asks.
void RegistraBaixaTitulosNota();

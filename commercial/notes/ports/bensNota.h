#pragma once
// What the confirmation of a note asks of the fixed assets it moves: the
// assets bought with the note (or kept as its own, ATUALBEM "C", "B", "1")
// and the assets it takes out (ATUALBEM "E"). The assets subsystem
// registers its implementation; until it does, the default is the note
// engine's own assets routines, as before.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TdmNumeracaoMotor;

class TPortaBensNota : public QObject {
 public:
  explicit TPortaBensNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("PortaBensNota")); }
  virtual void AtualizaCompraBens(TdmNumeracaoMotor& motor, qint64 nuNota, qint64 numNota, bool compra, TDateTime data);
  virtual void BaixaBens(TdmNumeracaoMotor& motor, qint64 nuNota);
};
using RegistroPortaBensNota = TRegistroServico<TPortaBensNota>;

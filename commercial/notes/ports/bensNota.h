#pragma once
// What the confirmation of a note asks of the fixed assets and production
// lots it moves: the assets bought with the note (or kept as its own,
// ATUALBEM "C", "B", "1"), the assets it takes out (ATUALBEM "E"), the
// samples of the lots a purchase receives and the production lots it
// closes. The assets subsystem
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
  // The samples of the lots a purchase receives ("Laudo de Amostras"): the
  // default has none to take.
  virtual void LaudoAmostras(TdmNumeracaoMotor& motor, qint64 nuNota) { Q_UNUSED(motor); Q_UNUSED(nuNota); }
  // The production lots a note of a TOPFECHALOTE operation closes ("Fechar
  // Lote"): the default has none to close.
  virtual void FechaLote(TdmNumeracaoMotor& motor, qint64 nuNota) { Q_UNUSED(motor); Q_UNUSED(nuNota); }
};
using RegistroPortaBensNota = TRegistroServico<TPortaBensNota>;

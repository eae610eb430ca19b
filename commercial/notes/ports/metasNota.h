#pragma once
// Goals of the service contracts as a confirmed note updates them. The
// services subsystem registers its module; the default updates nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmMETAS : public QObject {
 public:
  explicit TdmMETAS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmMETAS")); }
  // The realised values of the active goals linked to the note's TOP.
  virtual void AtualizaMetasNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The goal movements of a pending provision note or requisition.
  virtual void AtualizaPrevisaoMetas(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The budget commitments (TGMTRA) of the note.
  virtual void AtualizaCompromissoNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Shows the accumulated results of the note's goal and period
  // ("Resultados do Orçamento"); the default has none to show.
  virtual void MostraSaldoMetas(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDmMETAS = TRegistroServico<TdmMETAS>;

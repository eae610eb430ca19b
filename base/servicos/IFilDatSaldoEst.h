#pragma once
// The date dialog of the note header: asks, modally, the date of a stock
// balance (caption "Saldo de estoque", date edit dat) or a negotiation
// period (titled "Período Negociação", edits dat and datFim). The values
// passed in pre-fill the edits; what the edits hold when the dialog closes
// comes back (the dialog has no cancel of its own). The note-entry
// subsystem registers the dialog at program start; the default asks nothing
// and answers no date (0), as if cancelled.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TfilDatSaldoEst : public QObject {
 public:
  explicit TfilDatSaldoEst(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("filDatSaldoEst")); }

  // One date; `data` pre-fills the edit (0: empty).
  virtual TDateTime PerguntaData(TDateTime data) {
    Q_UNUSED(data);
    return 0;
  }
  // One date under the caller's caption; `data` pre-fills the edit (0:
  // empty) and comes back with what it holds. False when the dialog was
  // closed other than by OK (the default: cancelled, no date).
  virtual bool PerguntaDataTitulo(const QString& titulo, TDateTime& data) {
    Q_UNUSED(titulo);
    data = 0;
    return false;
  }
  // A start and end date, pre-filled with the values passed.
  virtual void PerguntaPeriodo(TDateTime& inicio, TDateTime& fim) {
    inicio = 0;
    fim = 0;
  }
};
using RegistroFilDatSaldoEst = TRegistroServico<TfilDatSaldoEst>;

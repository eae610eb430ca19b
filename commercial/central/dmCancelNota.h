#pragma once
// The note-cancellation module of the service central, behind the
// TdmCancelNota service.
#include "base/servicos/dmCancelNota.h"

class TDmTSI;

class TdmCancelNotaCentral : public TdmCancelNota {
 public:
  TdmCancelNotaCentral(TDmTSI& dm, QObject* dono = nullptr);
  // In one transaction (its own, a savepoint when one is open), the note's
  // row locked first and read again ("Nota %d não encontrada." when it is
  // gone, cancelled by another user meanwhile): refuses a note with a
  // settled, renegotiated or bank-numbered title before anything is
  // written; then gives back the stock the confirmation moved, removes the
  // cash movements of the note, the freight invoice of a confirmed note,
  // the note's links, titles and items, and, without the deletion mark, the
  // header row. The NF-e cancellation is not offered here.
  void CancelaNota(qint64 nuNota, bool cancelaNFe, bool opcao2, bool opcao3) override;
  // Before a reprint: a confirmed, numbered note that is not electronic
  // gives up its number when its user agrees and tells why; the number is
  // recorded as cancelled under a new unique number and the note takes the
  // next one of its numbering. In one transaction (its own, a savepoint in
  // the caller's), the note's row locked and checked again. Always true.
  bool CancelaNumeroAnterior(qint64 nuNota) override;
  // Records the note's number as cancelled (with a new unique number when
  // `novoNumero`); a number already recorded is left as it is.
  void GravaNotaCancelada(qint64 nuNota, bool novoNumero, const QString& motivo);

 private:
  TDmTSI& dm_;
};

// Registers the module behind TdmCancelNota (program start).
void RegistraDmCancelNota();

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

 private:
  TDmTSI& dm_;
};

// Registers the module behind TdmCancelNota (program start).
void RegistraDmCancelNota();

#pragma once
// The note-cancellation module as the note header asks it: undoes a note
// (stock, cash movements, freight invoice, links, titles and items) in one
// transaction. The central subsystem registers its module; the default
// answers as an installation without it: nothing is undone.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmCancelNota : public QObject {
 public:
  explicit TdmCancelNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmCancelNota")); }
  // The deletion mark: while on, the header row itself is left to the
  // caller (the header's delete removes it). The caller clears it.
  bool Exclusao = false;
  // Undoes the note in a transaction, its own unless one is open (then the
  // caller ends it); cancelaNFe also cancels its NF-e. The header passes
  // false, false, true. A refusal raises with nothing undone.
  virtual void CancelaNota(qint64 nuNota, bool cancelaNFe, bool opcao2, bool opcao3) {
    Q_UNUSED(nuNota); Q_UNUSED(cancelaNFe); Q_UNUSED(opcao2); Q_UNUSED(opcao3);
  }
  // Before a note is printed again: records its number as cancelled and
  // gives it the next one (when its user agrees); true when the note may be
  // printed. Without the cancelled-number record nothing is renumbered.
  virtual bool CancelaNumeroAnterior(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return true;
  }
};
using RegistroDmCancelNota = TRegistroServico<TdmCancelNota>;

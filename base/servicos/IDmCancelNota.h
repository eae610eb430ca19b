#pragma once
// The note-cancellation module as the screens ask it: the one place where a
// note is cancelled (its number recorded in TGFCAN) or deleted, with the
// checks that decide whether it may be. The central subsystem registers its
// module; the default answers as an installation without it: nothing is
// cancelled or deleted, every check passes.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TdmCancelNota : public QObject {
 public:
  explicit TdmCancelNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmCancelNota")); }
  // While on, the header row itself is left to the caller (the header's
  // delete removes it). The caller clears it.
  bool NaoExcluiCabecalho = false;
  // While on, the caller has written the note's cancelled-note record
  // itself (in the open transaction): a confirmed, numbered own fiscal note
  // with that record may then be taken apart by the deletion road. The
  // caller clears it.
  bool CancelamentoGravado = false;
  // The reason of the next cancellation; an empty text makes it be asked.
  virtual void DefineMotivo(const QString& motivo) { Q_UNUSED(motivo); }
  // Asks the reason (at most `tamanhoMaximo` characters) unless one is set.
  virtual void PedeMotivo(int tamanhoMaximo) { Q_UNUSED(tamanhoMaximo); }
  // Cancels a note with its checks (the selection hub passes true).
  virtual void CancelaNota(qint64 nuNota, bool validar) { Q_UNUSED(nuNota); Q_UNUSED(validar); }
  // Cancels (cancelar) or deletes one note in a transaction of its own
  // (a savepoint in the caller's); the header deletes with
  // (nuNota, false, true, false).
  virtual void CancelaExcluiNota(qint64 nuNota, bool cancelar, bool enviarSefaz, bool testarAntes) {
    Q_UNUSED(nuNota); Q_UNUSED(cancelar); Q_UNUSED(enviarSefaz); Q_UNUSED(testarAntes);
  }
  // The state checks of a note about to be cancelled (exists, confirmed,
  // numbered, not a pre-sale).
  virtual void ValidaNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Whether an NF-e (NFS-e) note may be deleted; with `levantar` a refusal
  // raises instead.
  virtual bool ValidaExclusaoNFe(qint64 nuNota, bool levantar) { Q_UNUSED(nuNota); Q_UNUSED(levantar); return true; }
  virtual bool ValidaExclusaoNFSe(qint64 nuNota, bool levantar) { Q_UNUSED(nuNota); Q_UNUSED(levantar); return true; }
  // Packages of notes generated together.
  virtual bool EhPacoteTransferencia(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  virtual void ExcluiPacoteTransferencia(qint64 nuNota, bool perguntar) { Q_UNUSED(nuNota); Q_UNUSED(perguntar); }
  virtual void CancelaPacoteRemessa(qint64 nuNota, bool perguntar) { Q_UNUSED(nuNota); Q_UNUSED(perguntar); }
  // Fiscal coupons are cancelled only by the point of sale: always raises.
  virtual void RecusaCancelamentoCupom() {}
  // Before a note is printed again: records its number as cancelled and
  // gives it the next one (when its user agrees); true when the note may be
  // printed. Without the cancelled-number record nothing is renumbered.
  virtual bool CancelaNumeroAnterior(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return true;
  }
};
using RegistroDmCancelNota = TRegistroServico<TdmCancelNota>;

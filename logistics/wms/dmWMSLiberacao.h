#pragma once
// What the commercial screens ask before they change a note the warehouse
// holds: its release, the confirmation of a receiving's note, its deletion,
// and a cancelled entry note's receivings.
#include <QString>

#include "logistics/wms/parteWMS.h"

class TLiberacaoWMS : public TParteWMS {
 public:
  explicit TLiberacaoWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  void ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS);
  void ValidaConfirmacaoRecebimento(qint64 nuNota);
  void ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS);
  // A cancelled entry note: its untouched receivings go, a receiving
  // already worked on refuses the cancellation.
  void CancelaRecebimentosNota(qint64 nuNota);
  void ExcluiRecebimentosNota(qint64 nuNota, const QString& recusa, bool comNumero);
};

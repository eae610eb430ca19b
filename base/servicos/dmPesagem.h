#pragma once
// Weighings of a note (storage and weighing). The logistics subsystem
// registers its module; the default knows no weighing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmPesagem : public QObject {
 public:
  explicit TdmPesagem(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmPesagem")); }
  // True when the weighings linked to the note add up to a non-zero net
  // weight.
  virtual bool NotaTemPesagem(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Deletes a storage note's weighing and the notes derived from it (one
  // transaction); refuses when a deposit note exists or there is no
  // weighing, and shows what was deleted. The default has nothing to delete.
  virtual void ExcluiPesagem(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDmPesagem = TRegistroServico<TdmPesagem>;

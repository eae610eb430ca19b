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
};
using RegistroDmPesagem = TRegistroServico<TdmPesagem>;

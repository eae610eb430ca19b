#pragma once
// Automatic freight-bill generation of a purchase note (purchasing). The
// purchasing subsystem registers its service; the default generates none.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmConfGerCtrc : public QObject {
 public:
  explicit TfrmConfGerCtrc(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmConfGerCtrc")); }
  virtual void GeraCTRCNota(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroFrmConfGerCtrc = TRegistroServico<TfrmConfGerCtrc>;

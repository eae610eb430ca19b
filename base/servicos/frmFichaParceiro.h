#pragma once
// The partner card ("Ficha de Parceiros"): shows a partner in the open card
// window (reused while it lives) and brings it to the front. The default
// shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmFichaParceiro : public QObject {
 public:
  explicit TfrmFichaParceiro(QObject* dono = nullptr) : QObject(dono) {}
  virtual void MostraParceiro(qint64 codParc) { Q_UNUSED(codParc); }
};
using RegistroFichaParceiro = TRegistroServico<TfrmFichaParceiro>;

#pragma once
// The freight document of several notes ("Conhecimento de Frete") with the
// freight titles for them, which the storage and freight subsystem offers.
// Its default has no window: nothing is loaded or written.
#include <QList>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmConhecFrete : public QObject {
 public:
  explicit TfrmConhecFrete(QObject* dono = nullptr) : QObject(dono) {}
  // Loads the notes (a note without carrier raises "A nota <n> precisa ter
  // uma transportadora.").
  virtual void CarregaNotas(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual int Exibe() { return 0; }
};
using RegistroFrmConhecFrete = TRegistroServico<TfrmConhecFrete>;

#pragma once
// The older release dialog of a note's limits ("Liberação", service
// central): a manager releases the limits that block the note with his user
// name and password. Screens open it while releases do not go through
// TSILIB. The default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TLiberacaoLimites : public QObject {
 public:
  explicit TLiberacaoLimites(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibeLiberacaoLimites(qint64 nuNota, QWidget* parent) {
    Q_UNUSED(nuNota);
    Q_UNUSED(parent);
  }
};
using RegistroLiberacaoLimites = TRegistroServico<TLiberacaoLimites>;

#pragma once
// The check of orders by stock location ("Conferir por Local..."), which the
// purchasing subsystem offers. Its default answers as that check cancelled:
// nothing is written.
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmConfPedLocal : public QObject {
 public:
  explicit TfrmConfPedLocal(QObject* dono = nullptr) : QObject(dono) {}
  // Checks the orders of the condition; true when the check was completed.
  virtual bool ConferePedidos(const QList<qint64>& notas, int topRemessa) {
    Q_UNUSED(notas); Q_UNUSED(topRemessa); return false;
  }
};
using RegistroFrmConfPedLocal = TRegistroServico<TfrmConfPedLocal>;

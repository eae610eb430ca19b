#pragma once
// The checking of orders by bar code before they are billed, which the
// purchasing subsystem offers. Its default answers as a check not done:
// nothing is recorded and a check that is required is not completed.
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmConferencia : public QObject {
 public:
  explicit TfrmConferencia(QObject* dono = nullptr) : QObject(dono) {}
  // Records the order's check without the checking window.
  virtual void GravarConferencia(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The checking window over the orders; true when the check was completed.
  virtual bool ConferirPedidos(const QList<qint64>& notas, const QString& numero, bool regraConferencia) {
    Q_UNUSED(notas); Q_UNUSED(numero); Q_UNUSED(regraConferencia); return false;
  }
};
using RegistroFrmConferencia = TRegistroServico<TfrmConferencia>;

#pragma once
// The tied-sales window of the service central: the confirmed orders tied
// to a purchase. The central subsystem registers its window; the default
// shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmVendaCasada : public QObject {
 public:
  explicit TfrmVendaCasada(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmVendaCasada")); }
  virtual void ExibirVendasCasadas(qint64 nuNota, bool modal) { Q_UNUSED(nuNota); Q_UNUSED(modal); }
};
using RegistroFrmVendaCasada = TRegistroServico<TfrmVendaCasada>;

#pragma once
// "Exportação para coletor": a confirmed order's items written to the data
// collector's file and sent by its transfer utility. The purchasing
// subsystem registers its dialog; the default does nothing.
#include <QList>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmExportaColetor : public QObject {
 public:
  explicit TfrmExportaColetor(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmExportaColetor"));
  }
  // Shows the dialog modally for the orders (NUNOTA).
  virtual void Exportar(const QList<qint64>& notas) { Q_UNUSED(notas); }
};
using RegistroFrmExportaColetor = TRegistroServico<TfrmExportaColetor>;

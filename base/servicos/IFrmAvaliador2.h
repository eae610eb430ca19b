#pragma once
// The commission evaluator of the services subsystem as the note engine
// calls it. The services subsystem registers its evaluator; the default
// computes no commission.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmAvaliador2 : public QObject {
 public:
  explicit TfrmAvaliador2(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmAvaliador2")); }
  virtual void FechaConsultas() {}
  // Commissions of the notes listed in `notas` ("(" + NUNOTA + ")").
  virtual void CalculaComissaoNota(qint64 nuNota, const QString& notas, bool provisorio, bool liberado) {
    Q_UNUSED(nuNota); Q_UNUSED(notas); Q_UNUSED(provisorio); Q_UNUSED(liberado);
  }
};
using RegistroFrmAvaliador2 = TRegistroServico<TfrmAvaliador2>;

#pragma once
// The serial-number entry dialog of one item (purchasing). The purchasing
// subsystem registers its dialog; the default has no window and answers as
// a cancelled dialog (0).
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TfrmSerieProduto : public QObject {
 public:
  explicit TfrmSerieProduto(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmSerieProduto")); }
  // 1 when the serials were confirmed with OK.
  virtual int InformarSeries(qint64 nuNota, int sequencia, int codEmp, int codEmpDestino, int codLocal, int codLocalDestino,
                             int codProd, int sinal, const QString& descricao, const QString& statusNota,
                             const QString& tipMov, double quantidade, TDateTime dtNeg, bool f1, bool f2, bool f3) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia); Q_UNUSED(codEmp); Q_UNUSED(codEmpDestino); Q_UNUSED(codLocal);
    Q_UNUSED(codLocalDestino); Q_UNUSED(codProd); Q_UNUSED(sinal); Q_UNUSED(descricao); Q_UNUSED(statusNota);
    Q_UNUSED(tipMov); Q_UNUSED(quantidade); Q_UNUSED(dtNeg); Q_UNUSED(f1); Q_UNUSED(f2); Q_UNUSED(f3);
    return 0;
  }
};
using RegistroFrmSerieProduto = TRegistroServico<TfrmSerieProduto>;

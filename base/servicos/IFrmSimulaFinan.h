#pragma once
// The financing simulation of the purchasing subsystem: a pure simulation
// of a total (the price query) or the financing of a note (the note header's
// "Calcular Financiamento..."), stored in TGFMFO. The purchasing subsystem
// registers its dialog; the default has no window and answers as a
// cancelled dialog (false).
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TfrmSimulaFinan : public QObject {
 public:
  explicit TfrmSimulaFinan(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmSimulaFinan")); }
  // Shows the dialog modally. nuNota 0: a simulation of `total`; else the
  // note's financing (its negotiation type version may impose a finance
  // company's table). True when a financing of the note was stored or
  // deleted (the caller then rebuilds the note's titles).
  virtual bool Executa(qint64 nuNota, int codTipVenda, TDateTime dhTipVenda, double total) {
    Q_UNUSED(nuNota); Q_UNUSED(codTipVenda); Q_UNUSED(dhTipVenda); Q_UNUSED(total);
    return false;
  }
};
using RegistroFrmSimulaFinan = TRegistroServico<TfrmSimulaFinan>;

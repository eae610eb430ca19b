#pragma once
// The raw-material summary of a note ("Resumo da Matéria-Prima"), opened from
// the item grid: the production module registers its window; the default
// shows none.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmResMatPrima : public QObject {
 public:
  explicit TfrmResMatPrima(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmResMatPrima")); }
  // The summary of the note's raw materials; podeAlterar: the header's
  // change right; somenteLeitura: the note refuses changes.
  virtual void MostraResumo(qint64 nuNota, bool podeAlterar, bool somenteLeitura) {
    Q_UNUSED(nuNota); Q_UNUSED(podeAlterar); Q_UNUSED(somenteLeitura);
  }
};
using RegistroFrmResMatPrima = TRegistroServico<TfrmResMatPrima>;

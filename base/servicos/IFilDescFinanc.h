#pragma once
// The partner's financial discounts for one title ("Aplicação de Descontos
// Financeiros por Parceiro"), shown modally; its apply button writes them to
// the title. The default shows nothing and applies nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TfilDescFinanc : public QObject {
 public:
  explicit TfilDescFinanc(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibeDescontosTitulo(qint64 nuFin, int recDesp, TDateTime dtNeg, double vlrDesdob, bool editavel,
                                    qint64 codParc) {
    Q_UNUSED(nuFin); Q_UNUSED(recDesp); Q_UNUSED(dtNeg); Q_UNUSED(vlrDesdob); Q_UNUSED(editavel); Q_UNUSED(codParc);
  }
  // The window's apply button.
  virtual void btnAplicarClick() {}
};
using RegistroFilDescFinanc = TRegistroServico<TfilDescFinanc>;

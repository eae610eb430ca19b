#pragma once
// The renegotiation query ("Consulta de Renegociação") of a title, as the
// partner card's financial sheet opens it. The finance subsystem registers
// the window; the default has none.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TServicoConsultaReneg : public QObject {
 public:
  explicit TServicoConsultaReneg(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("servicoConsultaReneg"));
  }
  virtual bool TemJanela() const { return false; }
  // Shows the renegotiation the title took part in; raises when it took
  // part in none.
  virtual void MostraRenegociacao(qint64 nuFin) { Q_UNUSED(nuFin); }
};
using RegistroConsultaReneg = TRegistroServico<TServicoConsultaReneg>;

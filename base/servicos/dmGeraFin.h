#pragma once
// The title generator of a note as the commercial checks use it: generating
// the note's financial titles and recomputing the values of the titles it
// generated. The finance subsystem registers its generator; the default
// generates nothing and recomputes nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TDMGeraFin : public QObject {
 public:
  explicit TDMGeraFin(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmGeraFin")); }
  // Generates the note's titles (provisao "S" or "N"); raises on a missing
  // operation type or negotiation type.
  virtual void GeraFinanceiro(qint64 nuNota, int atualFin, int reservado, const QString& provisao) {
    Q_UNUSED(nuNota); Q_UNUSED(atualFin); Q_UNUSED(reservado); Q_UNUSED(provisao);
  }
  // Recomputes the values of the note's generated titles.
  virtual void RecalculaParcelasFormula(qint64 nuNota, int atualFin, const QString& provisao) {
    Q_UNUSED(nuNota); Q_UNUSED(atualFin); Q_UNUSED(provisao);
  }
  // How many titles the note has (TGFFIN by NUNOTA).
  virtual int QuantidadeTitulos(qint64 nuNota);
};
using RegistroDmGeraFin = TRegistroServico<TDMGeraFin>;

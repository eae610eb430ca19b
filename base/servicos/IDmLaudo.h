#pragma once
// The analysis-report module as billing and note confirmation see it: the
// purity and germination of a receipt from its lab reports, and whether the
// reports of a note ask for a release that is still missing. The report
// subsystem registers its module at program start; until it does, the
// default answers as an absent module: no report requires a release, and a
// receipt has purity and germination 0.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class TdmLaudo : public QObject {
 public:
  explicit TdmLaudo(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmLaudo")); }
  // The purity and germination percentages of a receipt note.
  virtual void PurezaGerminacao(qint64 nuNota, double& pureza, double& germinacao) {
    Q_UNUSED(nuNota);
    pureza = 0;
    germinacao = 0;
  }
  // Whether some item's report of the note requires a release.
  virtual bool ExigeLiberacao(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return false;
  }
  // Whether a release the note's reports require is still missing:
  // pending, too small or rejected.
  virtual bool FaltaLiberacao(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return false;
  }
  // The return note of what the note's reports reject, generated inside
  // the caller's transaction: the report data prepared, the quantities to
  // return computed; its NUNOTA, 0 when none was made.
  virtual qint64 GeraDevolucaoLaudo(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return 0;
  }
  // Whether every item of the note that takes a report has an approved
  // latest confirmed report (no such item: false).
  virtual bool LaudosAprovados(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return false;
  }
  // Whether the field seed-lot reports of the note (sequencia -1: of all
  // items) are all conforming.
  virtual bool LaudoItemConforme(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota);
    Q_UNUSED(sequencia);
    return false;
  }
  // The weight to discount from `peso` (gross - tare at the weighing) by
  // the note's latest report.
  virtual num::Decimal PesoDescontar(qint64 nuNota, num::Decimal peso) {
    Q_UNUSED(nuNota);
    Q_UNUSED(peso);
    return {};
  }
  // Stores the weighing's gross weight, tare and romaneio on the note's
  // latest report.
  virtual void GravaPesosClassificacao(qint64 nuNota, qint64 notaRomaneio, num::Decimal pesoBruto,
                                       num::Decimal tara) {
    Q_UNUSED(nuNota);
    Q_UNUSED(notaRomaneio);
    Q_UNUSED(pesoBruto);
    Q_UNUSED(tara);
  }
};
using RegistroDmLaudo = TRegistroServico<TdmLaudo>;

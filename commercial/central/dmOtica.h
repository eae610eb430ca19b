#pragma once
// The optical-shop envelope rules behind the TdmOtica service: an envelope
// (a sales order with a prescription) holds exactly one frame and at most
// two lens blocks, and a note generated from a confirmed envelope may be
// cancelled only while it is the envelope's last movement.
#include <QList>

#include "base/servicos/IDmOtica.h"

class TDmTSI;

class TdmOticaCentral : public TdmOtica {
 public:
  explicit TdmOticaCentral(TDmTSI& dm, QObject* dono = nullptr);
  // The group list is read as integers (a list that is not one counts
  // nothing rather than reaching the query).
  int QtdItensGrupos(qint64 nuNota, const QString& grupos) override;
  QString ValidaArmacaoEnvelope(qint64 nuNota) override;
  QString ValidaBlocosEnvelope(qint64 nuNota) override;
  bool EhUltimaMovimentacao(qint64 nuNota) override;

 private:
  TDmTSI& dm_;
  QString gruposArmacao_, gruposBloco_;
};

void RegistraDmOtica();

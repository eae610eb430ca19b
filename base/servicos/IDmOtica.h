#pragma once
// The optical-shop rules that keep an envelope (a sales order with a
// prescription) sound and protect the notes generated from it. The central
// subsystem registers its module; the default answers as an installation
// without optics: every envelope is sound, every note may be cancelled.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TdmOtica : public QObject {
 public:
  explicit TdmOtica(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmOtica")); }
  // Sum of the quantities of the note's items of the product groups listed
  // (services and use "D" left out).
  virtual int QtdItensGrupos(qint64 nuNota, const QString& grupos) { Q_UNUSED(nuNota); Q_UNUSED(grupos); return 0; }
  // The refusal of the envelope's frames: none or more than one frame;
  // empty when the envelope has exactly one.
  virtual QString ValidaArmacaoEnvelope(qint64 nuNota) { Q_UNUSED(nuNota); return QString(); }
  // The refusal of the envelope's blocks: three or more; empty otherwise.
  virtual QString ValidaBlocosEnvelope(qint64 nuNota) { Q_UNUSED(nuNota); return QString(); }
  // Whether the note may be cancelled or deleted: it is the last note
  // generated from its envelope.
  virtual bool EhUltimaMovimentacao(qint64 nuNota) { Q_UNUSED(nuNota); return true; }
};
using RegistroDmOtica = TRegistroServico<TdmOtica>;

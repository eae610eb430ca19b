#pragma once
// The formation of duplicates ("Formação de Duplicatas"), which the
// collection subsystem offers: groups the receivable titles of notes into
// one duplicate per partner and due date, with its renegotiation and boleto.
// Its default groups nothing.
#include <QList>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmFormacaoDup : public QObject {
 public:
  explicit TfrmFormacaoDup(QObject* dono = nullptr) : QObject(dono) {}
  virtual void FormarDuplicatasNotas(const QList<qint64>& notas) { Q_UNUSED(notas); }
};
using RegistroFrmFormacaoDup = TRegistroServico<TfrmFormacaoDup>;

#pragma once
// The validation of a purchase's blind check against its items before the
// confirmation ("Validação da Conferência Cega de Nota Fiscal"). The central
// subsystem registers its window; the default finds no divergences.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmValidacaoConferenciaNota : public QObject {
 public:
  explicit TfrmValidacaoConferenciaNota(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmValidacaoConferenciaNota"));
  }
  // True when the note's blind check agrees with its items; otherwise the
  // reasons are in Motivos.
  virtual bool ValidaNota(qint64 nuNota) { Q_UNUSED(nuNota); return true; }
  // Whether the validation asks for the return note and the purchase order
  // of the differences.
  virtual bool GeraDevolucaoPedido() { return false; }
  QString Motivos;
};
using RegistroFrmValidacaoConferenciaNota = TRegistroServico<TfrmValidacaoConferenciaNota>;

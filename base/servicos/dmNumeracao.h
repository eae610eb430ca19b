#pragma once
// The note engine as the release frame sees it: confirming a released note
// and handling the fixed assets of its items. The default does nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TdmNumeracao : public QObject {
 public:
  explicit TdmNumeracao(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmNumeracao")); }
  // Confirms the note (numbering, taxes, stock, titles); raises its own
  // messages on failure.
  virtual void ConfirmaNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void ValidaImobilizado(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The purchase data of the note's fixed assets (compra: ATUALBEM "C").
  virtual void AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime dtEntSai) {
    Q_UNUSED(nuNota); Q_UNUSED(numNota); Q_UNUSED(compra); Q_UNUSED(dtEntSai);
  }
  virtual void BaixaBens(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDmNumeracao = TRegistroServico<TdmNumeracao>;

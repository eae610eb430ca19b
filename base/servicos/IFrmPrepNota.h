#pragma once
// The note-preparation dialogs that billing shows before it writes notes
// (destination TOP, series, exit date and time, re-pricing, seller) and the
// destination location of a transfer. The note header registers them; the
// default answers as a person who cancels.
#include <QObject>
#include <QString>
#include <optional>

#include "base/servicos/RegistroServico.h"

class TdmFaturamento;

class TfrmPrepNota : public QObject {
 public:
  explicit TfrmPrepNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmPrepNota")); }
  // True when the person confirmed (the choices are set on FAT).
  virtual bool Prepara(TdmFaturamento& fat, const QString& letra, const QString& serie, int topOrigem,
                       bool destinatario, bool origemInformada, int topDestino) {
    return false;
  }
  // The destination location chosen, or nothing when cancelled.
  virtual std::optional<int> LocalDestino(TdmFaturamento& fat, qint64 nuNota) { return std::nullopt; }
};
using RegistroPrepNota = TRegistroServico<TfrmPrepNota>;

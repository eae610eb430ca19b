#pragma once
// The storage data module's state that title generation reads: whether the
// storage and technical-loss billing is generating its notes right now.
// The storage subsystem registers its module; the default answers that no
// such billing runs.
#include <QObject>
#include <optional>

#include "base/servicos/RegistroServico.h"

class TdmArm : public QObject {
 public:
  explicit TdmArm(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmArm")); }
  // True only while the storage billing generates its notes (TIPMOV "4").
  virtual bool CobrancaArmazenagem() { return false; }
  // The storage price of the note's contract for its storage items; none
  // without the storage module (the item keeps its price).
  virtual std::optional<double> ValorUnitarioArmazenagem(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return std::nullopt;
  }
};
using RegistroDmArm = TRegistroServico<TdmArm>;

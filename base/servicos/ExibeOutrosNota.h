#pragma once
// The other-expense titles of a note, shown from the note header: the
// finance module registers its small title window; the default shows none
// and answers as cancelled, so the header's command is refused with
// "Cancelado a pedido do usuário." until the window exists.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TExibeOutrosNota : public QObject {
 public:
  explicit TExibeOutrosNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("ExibeOutrosNota")); }
  // The note's other-expense titles (DESDOBDUPL "K"); a new one with the
  // company, the transport partner (when not 0) and the value when the note
  // has none. True when the user confirmed.
  virtual bool ExibeOutrosNota(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota) {
    Q_UNUSED(codEmp); Q_UNUSED(codParcTransp); Q_UNUSED(valor); Q_UNUSED(nuNota);
    return false;
  }
};
using RegistroExibeOutrosNota = TRegistroServico<TExibeOutrosNota>;

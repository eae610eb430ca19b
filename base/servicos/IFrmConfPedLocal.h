#pragma once
// The check of an order by stock location ("Conferência de Pedidos por
// Local"), which the purchasing subsystem offers: a check header (TGFCOL)
// with the counted items (TGFCOI). Its default answers as that check
// cancelled: nothing is written and no check number is left.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmConfPedLocal : public QObject {
 public:
  explicit TfrmConfPedLocal(QObject* dono = nullptr) : QObject(dono) {}
  // Shows the check of the order (nuConf 0: a new check) modally; true when
  // the person confirmed it. The number of the check made is left in NuConf.
  virtual bool ConferirPorLocal(qint64 nuNota, int nuConf) {
    Q_UNUSED(nuNota);
    NuConf = nuConf;
    return false;
  }
  int NuConf = 0;
};
using RegistroFrmConfPedLocal = TRegistroServico<TfrmConfPedLocal>;

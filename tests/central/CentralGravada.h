#pragma once
// A service central that records the messages with numbers it receives.
#include <QList>
#include <tuple>

#include "commercial/central/frmCentral.h"

class CentralGravada : public TfrmCentral {
 public:
  using TfrmCentral::TfrmCentral;
  bool RecebeMensagemParametros(int m, QWidget* o, qint64 w, qint64 l) override {
    Recebidas.append({m, w, l});
    return TfrmCentral::RecebeMensagemParametros(m, o, w, l);
  }
  QList<std::tuple<int, qint64, qint64>> Recebidas;
};

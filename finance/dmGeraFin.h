#pragma once
// The finance subsystem's title generator as the shared instance of
// base/servicos/dmGeraFin.h once RegistraDmGeraFin has run: it answers the
// instalment count of a negotiation-type version; generation and row
// completion keep the service's defaults until their routines move here.
#include "base/servicos/dmGeraFin.h"

class TDMGeraFinFinanceiro : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  int NroParcelasTipoVenda(qint64 codTipVenda, TDateTime dhTipVenda) override;
};

// Makes the finance title generator the shared one (program start, tests).
void RegistraDmGeraFin();

#pragma once
// What an invoicing scenario of a workstation sets up: the commercial
// parameters, the note engine, and a preparation dialog that confirms the
// destination TOP 20; all registrations are undone when it goes.
#include "base/DmTSI.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"

namespace dvtest {

class PrepVendaTop20 : public TfrmPrepNota {
 public:
  bool Prepara(TdmFaturamento& fat, const QString&, const QString&, int, bool, bool, int) override {
    fat.DefineTOPDestino(20);
    return true;
  }
};

class MotorVenda {
 public:
  explicit MotorVenda(TDmTSI& dm) : est_(dm) {
    CarregarParamComerciais(true);
    dm.CarregaChavesDV();
    RegistraDmNumeracaoMotor(dm);
    RegistroPrepNota::Registra([] { return new PrepVendaTop20; });
    DmFaturamento(dm).Espera = [](int) {};
  }
  ~MotorVenda() {
    RegistroDmNumeracao::Registra({});
    RegistroPrepNota::Registra({});
  }

 private:
  TDmEstComercial est_;
};

}  // namespace dvtest

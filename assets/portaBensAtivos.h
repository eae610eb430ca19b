#pragma once
// The fixed assets and production lots behind the note confirmation's
// port, and the registration of this subsystem's modules and routines at
// program start.
#include "commercial/notes/ports/bensNota.h"

class TPortaBensAtivos : public TPortaBensNota {
 public:
  explicit TPortaBensAtivos(QObject* dono = nullptr) : TPortaBensNota(dono) {}
  // The engine's purchase step, then the monthly ICMS credit of the assets
  // of a purchase confirmed after its assets were typed (product with
  // TEMCIAP "S" and an ICMS credit): its value, first and last month and
  // number of months.
  void AtualizaCompraBens(TdmNumeracaoMotor& motor, qint64 nuNota, qint64 numNota, bool compra, TDateTime data) override;
  void LaudoAmostras(TdmNumeracaoMotor& motor, qint64 nuNota) override;
  void FechaLote(TdmNumeracaoMotor& motor, qint64 nuNota) override;
};

// Registers the depreciation, lot closing, stage transfer and cutting-order
// modules, this port and the routine TVL_INC_TCIIBE.
void RegistraModulosBens();

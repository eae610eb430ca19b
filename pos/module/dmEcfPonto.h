#pragma once
// The point-of-sale module over the fiscal-printer driver: it builds the
// driver of the configured brand (or, with the settings-store value
// "Simulador" = "S" of section "ECF", the simulated printer: brand 6 over its
// own simulated library when the station's brand is 6, else brand 1)
// and answers what the earlier subsystems ask of the point of sale.
#include <memory>

#include "base/servicos/IDmEcfVex.h"
#include "pos/drivers/ecf.h"

class TdmEcfPonto : public TdmEcfVex {
 public:
  explicit TdmEcfPonto(QObject* owner = nullptr);
  ~TdmEcfPonto() override;

  void InicializaECF() override;
  QString NumeroCupom() override;
  bool LeituraX() override;
  bool FlagFiscal(int tipo) override;
  void Suprimento(const QString& formaPagamento, num::Decimal valor) override;

  // The station's settings: whether the simulated printer is on.
  static bool UsaSimulador();
  // The text the status line shows for the printer in use ("ECF SIMULADO"
  // with the simulator, "EMULADOR" while brand 6 prints to its vendor's
  // emulator, else empty).
  static QString TextoStatus();

  TEcf* Ecf() const { return ecf_.get(); }

  // The printer settings of the station (settings-store section "ECF").
  static TEcfParams ParametrosEstacao();
  // The driver of the settings' brand; with the station's simulated printer
  // on, brand 6 or brand 1 over the simulator.
  static std::unique_ptr<TEcf> CriaDriver(TEcfParams params);

 private:
  TEcf& Driver();
  std::unique_ptr<TEcf> ecf_;
};

namespace pos {
// Registers the point-of-sale module of the database (TdmEcfVexPDV) as the
// point of sale of the run.
void RegistraModuloEcf();
// Registers the printer module alone, without the database.
void RegistraModuloEcfSemBanco();
}  // namespace pos

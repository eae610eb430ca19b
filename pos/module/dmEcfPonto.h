#pragma once
// The point-of-sale module over the fiscal-printer driver: it builds the
// driver of the configured brand (or, with the settings-store value
// "Simulador" = "S" of section "ECF", brand 1 over the simulated printer)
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
  // with the simulator, else empty).
  static QString TextoStatus();

  TEcf* Ecf() const { return ecf_.get(); }

 private:
  TEcf& Driver();
  std::unique_ptr<TEcf> ecf_;
};

namespace pos {
// Registers the module as the point of sale of the run.
void RegistraModuloEcf();
}  // namespace pos

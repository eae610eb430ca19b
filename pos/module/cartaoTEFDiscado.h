#pragma once
// The card payment of a coupon through the card manager's file exchange:
// one transaction per card payment on the payment kind's network, the
// approved amount, instalments, network and transaction number handed back
// to the payment, every payment but the last confirmed at once when the
// coupon has several, the last confirmed after the receipts or undone; an
// undone coupon cancels with the manager those confirmed at once.
#include <memory>

#include "pos/module/cartaoPdv.h"

class TTEFDiscado;

class TCartaoTEFDiscado : public ICartaoPdv {
 public:
  // The station's component: the networks' folders of the settings section
  // "TEF", the receipts in the point of sale's TEF folder (`pastaTEF`, whose
  // name is "TEF"), the simulated manager when the station uses it.
  explicit TCartaoTEFDiscado(const QString& pastaTEF);
  explicit TCartaoTEFDiscado(std::unique_ptr<TTEFDiscado> componente);
  ~TCartaoTEFDiscado() override;

  void InicioCupom(int pagamentosCartao) override;
  bool Transacao(TEcfPagamento& pagamento, QStringList& textosCupom) override;
  void Confirma() override;
  void Desfaz() override;
  void RecuperaPendente() override;
  QString NumeroTransacao() const override { return nsu_; }

  TTEFDiscado& Componente() { return *tef_; }
  // Whether the station has a network folder or the simulated manager.
  static bool Configurado();

 private:
  void CancelaConfirmadas();
  std::unique_ptr<TTEFDiscado> tef_;
  int restantes_ = 1;
  QString nsu_;
};

namespace pos {
// Registers the file exchange as the point of sale's card payment of the
// stations that have it configured.
void RegistraCartaoTEFDiscado();
}  // namespace pos

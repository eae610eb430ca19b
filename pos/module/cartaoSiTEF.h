#pragma once
// The card payment of a coupon through the card-client library: one
// transaction per card payment with the coupon's number, the operator and
// the sale's date and time; the library's discount, change, instalments,
// network and transaction number handed back to the payment; the
// transactions of the coupon confirmed after the receipts or undone, and
// what a crash left pending settled at start.
#include <memory>

#include "pos/module/cartaoPdv.h"

class TSiTEF;

class TCartaoSiTEF : public ICartaoPdv {
 public:
  // The station's component, keeping its files in the point of sale's TEF
  // folder (`pastaTEF`, whose name is "TEF").
  explicit TCartaoSiTEF(const QString& pastaTEF);
  TCartaoSiTEF(std::unique_ptr<TSiTEF> componente, const QString& pastaTEF);
  ~TCartaoSiTEF() override;

  bool Transacao(TEcfPagamento& pagamento, QStringList& textosCupom) override;
  void Confirma() override;
  void Desfaz() override;
  void RecuperaPendente() override;
  void InicioComprovantes() override;
  QString NumeroTransacao() const override { return nsu_; }
  num::Decimal Desconto() const override;
  void LimpaDesconto() override;

  TSiTEF& Componente() { return *sitef_; }
  // Whether the station has the library's settings.
  static bool Configurado();

 private:
  // The component's creation steps, once.
  void Prepara();
  std::unique_ptr<TSiTEF> sitef_;
  bool preparado_ = false;
  QString nsu_;
};

namespace pos {
// Registers the card-client library as the card payment of the stations
// of that kind that have its settings.
void RegistraCartaoSiTEF();
}  // namespace pos

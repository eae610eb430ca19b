#pragma once
// What the closing of a coupon asks of card payment: one transaction per
// card payment, then the confirmation after the receipts, or the undoing.
// The card subsystem registers its implementation; without one no card
// transaction runs and a card payment is registered on the printer as it
// stands.
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/num/Decimal.h"

class TEcfPagamento;

class ICartaoPdv {
 public:
  virtual ~ICartaoPdv() = default;
  // Before the first card transaction of a coupon: how many card payments
  // it has.
  virtual void InicioCupom(int pagamentosCartao) { (void)pagamentosCartao; }
  // The card transaction of one payment; true when approved. A receipt to
  // print is left in the TEF folder as "COMPROVANTE." + the payment's
  // sequence with three digits. The transaction may change the payment's
  // value, instalments and network.
  virtual bool Transacao(TEcfPagamento& pagamento, QStringList& textosCupom) = 0;
  // Confirms the approved transactions of the coupon (after the receipts).
  virtual void Confirma() = 0;
  // Undoes the approved transactions of the coupon that were not confirmed
  // yet (after Confirma there is nothing left to undo).
  virtual void Desfaz() = 0;
  // The number (NSU) of the last approved transaction; empty when unknown.
  virtual QString NumeroTransacao() const { return {}; }
  // At start: finishes or undoes what a crash left pending.
  virtual void RecuperaPendente() {}

  // Before the receipts of the coupon are printed.
  virtual void InicioComprovantes() {}
  // The discount the card network granted on the last transaction (0:
  // none); the coupon closes with it.
  virtual num::Decimal Desconto() const { return {}; }
  virtual void LimpaDesconto() {}

  // Set by the point-of-sale module before the coupon's transactions: the
  // operator, the sale's date and time, the reading of the coupon's number
  // on the printer, and the check of a supervisor's password typed during a
  // transaction.
  QString Operador;
  QDateTime DataHoraVenda;
  std::function<QString()> LeNumeroCupom;
  std::function<bool(const QString& supervisor, const QString& senha)> ValidaSupervisor;

  // Set by the point-of-sale module before Desfaz: prints the receipt the
  // card manager left for a cancelled transaction once no coupon is open;
  // false when it was not printed. Unset, a receipt is not printed.
  std::function<bool(const QStringList& linhas)> ImprimeComprovanteCancelamento;
};

using FabricaCartaoPdv = std::function<std::unique_ptr<ICartaoPdv>()>;
namespace pos {
// One implementation per card-payment kind of the station (1: the card
// manager's file exchange, 2: the card-client library).
void RegistraCartaoPdv(int tipoTEF, FabricaCartaoPdv fabrica);
std::unique_ptr<ICartaoPdv> CriaCartaoPdv(int tipoTEF);
}  // namespace pos

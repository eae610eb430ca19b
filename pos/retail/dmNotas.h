#pragma once
// The retail-note module of the point of sale: the retail switches, the
// company of the user's coupon model, the manager authorisation of a
// cancellation and the change-on-card rule. One shared instance per run.
#include <QObject>
#include <QString>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

class TdmNotas : public QObject {
 public:
  explicit TdmNotas(TDmTSI& dm, QObject* dono = nullptr);
  // The shared instance, created on first need (owned by the central data
  // module).
  static TdmNotas& Instancia();

  bool ValCancItem = false;
  bool ValCancCupom = false;
  bool TipNegVarejo = false;
  QString MascaraQuantidade, MascaraVenda;
  // The state of the point of sale's company (set by the point of sale).
  QString UFEmpresa;
  // The cash-manager authorisation; true when a manager confirmed. A module
  // starts with the one the cash windows registered (the manager dialog in
  // cash-manager mode); without one every authorisation is refused.
  std::function<bool()> PedeGerenteCaixa;
  static void RegistraPedeGerenteCaixa(std::function<bool()> pede);

  int ModeloCupom();
  int EmpresaModeloCupom();
  // Kind 0: an item; 1: a sale.
  void AutorizaCancelamento(int tipo);
  bool PermiteTrocoEmCartao(num::Decimal troco);

 private:
  TDmTSI& dm_;
  int modeloCupom_ = 0;
};

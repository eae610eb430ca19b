#pragma once
// The point-of-sale module as the earlier subsystems call it: start the
// fiscal printer, the last document number, the X reading, the fiscal flags,
// a cash supply and the printer's code. `TDmTSI::PegaDmEcf` creates it on
// first demand through the registered factory.
//
// Until the point of sale registers its module (RegistraDmEcfVex), the
// module answers as an absent point of sale: starting it refuses, and so
// does every printer operation.
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"

// Raised when the fiscal printer is off, disconnected, silent or out of
// paper: the one printer failure worth a retry.
class EComunicationErrorEcf : public Exception {
 public:
  using Exception::Exception;
};

class TdmEcfVex : public QObject {
 public:
  explicit TdmEcfVex(QObject* owner = nullptr) : QObject(owner) { setObjectName(QStringLiteral("dmEcfVex")); }
  // Start-up: opens the printer; EComunicationErrorEcf when it does not answer.
  virtual void InicializaECF() { Ausente(); }
  // Number of the last document issued (COO).
  virtual QString NumeroCupom() { Ausente(); }
  // Prints an X reading; true on success.
  virtual bool LeituraX() { Ausente(); }
  // One fiscal flag; kind 3: a Z reduction was issued today.
  virtual bool FlagFiscal(int tipo) {
    Q_UNUSED(tipo);
    return false;
  }
  // Registers a cash supply under a payment method.
  virtual void Suprimento(const QString& formaPagamento, num::Decimal valor) {
    Q_UNUSED(formaPagamento);
    Q_UNUSED(valor);
    Ausente();
  }

  int CodMaquina = 0;  // the printer's code (TGFMAQ)
  bool Inicializado = false;

 protected:
  [[noreturn]] static void Ausente() {
    throw Exception(QStringLiteral("O módulo de ponto de venda não está disponível nesta estação."));
  }
};

using FabricaDmEcfVex = std::function<TdmEcfVex*(QObject* owner)>;

namespace servicos_dmecfvex {
inline FabricaDmEcfVex& Fabrica() {
  static FabricaDmEcfVex fabrica;
  return fabrica;
}
inline std::function<QString()>& Status() {
  static std::function<QString()> status;
  return status;
}
}  // namespace servicos_dmecfvex

// `status`: the text the main window's status line shows for the station's
// printer ("ECF SIMULADO" on the simulated printer; empty: nothing shown).
inline void RegistraDmEcfVex(FabricaDmEcfVex fabrica, std::function<QString()> status = {}) {
  servicos_dmecfvex::Fabrica() = std::move(fabrica);
  servicos_dmecfvex::Status() = std::move(status);
}
inline QString TextoStatusEcf() { return servicos_dmecfvex::Status() ? servicos_dmecfvex::Status()() : QString(); }

// A new module: the registered one, or the absent point of sale.
inline TdmEcfVex* CriaDmEcfVex(QObject* owner) {
  if (servicos_dmecfvex::Fabrica()) return servicos_dmecfvex::Fabrica()(owner);
  return new TdmEcfVex(owner);
}

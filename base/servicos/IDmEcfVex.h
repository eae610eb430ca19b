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
#include <QStringList>
#include <functional>
#include <utility>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"

namespace db {
class Query;
}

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

  // The start of the day (the module's creation runs it).
  virtual void IniciaDia() { Ausente(); }
  // Checks the user's open register against this printer; with `levanta` a
  // mismatch raises, else it is shown.
  virtual void ValidaCaixaECF(bool levanta) {
    Q_UNUSED(levanta);
    Ausente();
  }
  // Withdraws cash from the printer (bleeding).
  virtual void Sangria(num::Decimal valor) {
    Q_UNUSED(valor);
    Ausente();
  }
  // The Z reduction, after the operator's confirmation.
  virtual void ReducaoZ() { Ausente(); }
  // Stores the printer's grand total when no coupon is open.
  virtual void GravaGrandeTotal() { Ausente(); }
  // Appends the "EAD" signature line to a file written for the tax authority.
  virtual void AssinaArquivoEAD(const QString& arquivo) {
    Q_UNUSED(arquivo);
    Ausente();
  }
  // A management report: opened by name, then printed and closed.
  virtual bool AbreRelatorioGerencial(const QString& nome) {
    Q_UNUSED(nome);
    Ausente();
  }
  virtual bool ImprimeRelatorioGerencial(QStringList linhas) {
    Q_UNUSED(linhas);
    Ausente();
  }
  // The fiscal coupon of a retail note: customer, opening, items, closing.
  virtual void ImprimeCupomNota(qint64 nuNota) {
    Q_UNUSED(nuNota);
    Ausente();
  }
  // The application record (TGFPAF, CODAPLICATIVO 0), open; null without
  // point of sale.
  virtual db::Query* queTGFPAF() { return nullptr; }
  // The printer's company and the width of its report lines.
  virtual int CodEmpresa() { return 0; }
  virtual int ColunasRelatorio() { return 48; }
  // How the point of sale documents a sale (2: by DAV).
  virtual int ModoDocumentoVendaPDV() { return 0; }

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

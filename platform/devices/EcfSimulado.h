#pragma once
// A simulated fiscal printer and the point-of-sale module that drives it:
// they answer the calls the cash rules make (last document number, X
// reading, fiscal flags, cash supply), keep what was asked of them, and can
// be told to stop answering, as a printer that is off.
#include <QObject>
#include <QStringList>

#include "platform/Exception.h"

// Raised by the fiscal-printer drivers when the printer cannot be reached.
class EComunicationErrorEcf : public Exception {
 public:
  using Exception::Exception;
};

class TEcf {
 public:
  // Number of the last document issued (COO).
  QString NumeroCupom();
  // Prints an X reading; true on success.
  bool LeituraX();
  // Fiscal flag of the given kind; kind 3: a Z reduction was issued today.
  bool FlagFiscal(int tipo);
  // Registers a cash supply under a payment form.
  void Suprimento(const QString& formaPagamento, double valor);

  // State of the simulation.
  bool Respondendo = true;
  bool ReducaoZHoje = false;
  int UltimoCupom = 0;
  QStringList Registro;  // one line per operation carried out

 private:
  void Verifica() const;
};

class TdmEcfVex : public QObject {
 public:
  explicit TdmEcfVex(QObject* owner = nullptr) : QObject(owner) { setObjectName(QStringLiteral("dmEcfVex")); }
  // Start-up: opens the printer; raises EComunicationErrorEcf when it does
  // not answer.
  void InicializaECF();
  void RegistraSuprimento(const QString& formaPagamento, double valor);

  TEcf Ecf;
  int CodMaquina = 1;
  bool Inicializado = false;
};

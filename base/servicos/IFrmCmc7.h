#pragma once
// "Valida Banda CMC7": the cheque's magnetic band read or typed, checked,
// and the cheque's number, value, date and title type taken from it. The
// collection subsystem registers its dialog; the default asks nothing and
// answers as a cancelled dialog.
#include <QDate>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class TfrmCmc7 : public QObject {
 public:
  explicit TfrmCmc7(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmCmc7")); }

  // Set before showing: the default cheque date (invalid: today) and the
  // partner whose name and CNPJ/CPF are shown.
  QDate DataPadrao;
  qint64 CodParc = 0;
  // Read after OK: the band as read, the cheque's number,
  // value and date, and the title type described as "CHEQUE" (0: none).
  QString Banda;
  QString NumeroCheque;
  num::Decimal ValorCheque;
  QDate DataCheque;
  int CodTipTitCheque = 0;

  // Shows the dialog modally; true on OK with a valid band and a value.
  virtual bool Executa() { return false; }
};
using RegistroFrmCmc7 = TRegistroServico<TfrmCmc7>;

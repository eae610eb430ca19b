#pragma once
// "Troco em Cartão": writes TROCO_CARTAO.TXT with the change given through
// card payments in a period, signed with the point of sale's EAD line.
#include <QDate>

#include "fiscal/forms/frmPeriodoFiscal.h"

class TfrmRelTrocoCartao : public TfrmPeriodoFiscal {
  Q_OBJECT
 public:
  explicit TfrmRelTrocoCartao(QWidget* parent = nullptr);

  int CodEmp = 0;

  void FormCreate() override;
  void btnOKClick();
  // Writes and signs the file for the dialog's period and shows where it is.
  void Gerar();
};

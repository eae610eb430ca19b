#pragma once
// "Troco em Cartão": writes TROCO_CARTAO.TXT with the change given through
// card payments in a period, signed with the point of sale's EAD line.
#include <QDate>

#include "base/TovOkCan.h"

class TCalendarioEdit;

class TfrmRelTrocoCartao : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmRelTrocoCartao(QWidget* parent = nullptr);

  TCalendarioEdit* calDataInicial = nullptr;
  TCalendarioEdit* calDataFinal = nullptr;
  // The folder the file goes to (the program's folder unless changed).
  QString Pasta;
  int CodEmp = 0;

  void FormCreate() override;
  void DefinePeriodo(const QDate& inicio, const QDate& fim);
  void btnOKClick();
  // Writes and signs the file for the dialog's period and shows where it is.
  void Gerar();
};

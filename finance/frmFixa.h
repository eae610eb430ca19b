#pragma once
// "Fixa Vencimento": the first due date of a note's titles when the
// negotiation type fixes the due day. The date proposed is shown in the
// calendar; OK refuses a date before the minimum ("Data menor que o
// permitido"); closing the window otherwise keeps the proposed date.
#include <QDate>
#include <functional>

#include "base/TovOkCan.h"

class QDateEdit;
class QLabel;

class TfrmFixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFixa(QWidget* parent = nullptr);

  QLabel* lblPrimeiro = nullptr;  // "Informe o primeiro vencimento:"
  QDateEdit* calend1 = nullptr;
  QDate Minimo;  // invalid: none
  QDate Data;    // invalid: the server's date when shown

  // Fills the calendar (the date, or the server's date; a calendar already
  // holding the user's choice keeps it).
  void Prepara();
  void btnOkClick();

  // The question as the title generator asks it: shows the dialog with the
  // minimum and the proposed date and gives the date it closed with.
  static QDate Pergunta(const QDate& minimo, const QDate& proposta);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmFixa&)> ExecutaModal;

 private:
  bool escolhida_ = false;
};

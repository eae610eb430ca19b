#pragma once
// A seller's discount balance: after the seller identifies himself with his
// own user name and password, his available balance, provision for
// increases and maximum discount and increase; the caption is his nickname.
#include <functional>

#include "base/TovOkCan.h"

class QLineEdit;
class TDmTSI;

class TfilConsSaldAcresc : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilConsSaldAcresc(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* edtSaldoDisp = nullptr;   // "Saldo Disponível:"
  QLineEdit* edtProvAcresc = nullptr;  // "Provisão de Acréscimo:"
  QLineEdit* edtDescMax = nullptr;     // "Desconto Máximo:"
  QLineEdit* edtAcrescMax = nullptr;   // "Acréscimo Máximo:"

  // The identification, then the seller's row. False when the dialog is
  // not to be shown (cancelled; a user who is no seller is refused).
  bool Prepara();
  // Shows the row of a seller (displays empty when there is none).
  void Carrega(int codVend);

  // The seller of the logged-in user: the seller code, 0 when the user is
  // no seller, -1 when cancelled (tests replace it).
  static std::function<int()> IdentificaVendedor;

  // The header's "Ver Saldo p/Desconto de Vendedor...": the identification,
  // then the seller's balance shown modally. Nothing is shown when the
  // identification is cancelled; a user who is no seller is refused.
  static void VerSaldo(TDmTSI& dm, QWidget* parent = nullptr);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfilConsSaldAcresc&)> ExecutaModal;

 private:
  TDmTSI& dm_;
};

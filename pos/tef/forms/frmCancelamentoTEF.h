#pragma once
// "Cancelamento Transação TEF": the confirmed card sales of an unfinished
// coupon kept in the TEF folder, in the order of their payments; sales of
// an unknown network are listed too, marked as such.
#include "base/TovOkCan.h"
#include "pos/tef/transacoesTEF.h"

class QTableWidget;

class TfrmCancelamentoTEF : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCancelamentoTEF(QWidget* parent = nullptr);
  QTableWidget* wwDBGrid1 = nullptr;
  QString DiretorioTEF;
  TListaTransacoesTEF Lista;

  void CarregaTransacoes();
  void btnOKClick() { accept(); }
};

class TModeloMenu;
namespace pos {
// The file exchange's windows: the menu entry, the wait window, the
// message window and the floating message window.
void RegistraTelasTEF(TModeloMenu& modelo);
}  // namespace pos

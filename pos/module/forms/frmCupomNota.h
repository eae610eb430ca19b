#pragma once
// "Cupom Fiscal da Nota": the point of sale's road from a retail note typed
// in the service central to its fiscal coupon. The operator gives the note
// (its NUNOTA, or the one shown in the central's header) and the station's
// point-of-sale module prints it: customer document, coupon, items, payments
// from the note's titles (cards through the station's card interface), the
// note confirmed and the printer's documents recorded.
#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class TDmTSI;

class TfrmCupomNota : public TfTovOkCan {
  Q_OBJECT
 public:
  static constexpr int kCodigoTela = 20103;
  explicit TfrmCupomNota(QWidget* parent = nullptr);

  QLineEdit* edtNuNota = nullptr;
  QLabel* lblNota = nullptr;

  // Fills the note from the central's header (when one shows a note).
  void PegaNotaCentral();
  // Shows the note's number, partner and value under the field.
  void MostraNota();
  // The checks of the note, then its coupon through the point-of-sale
  // module; the window stays open for the next note.
  void btnOKClick();

  // The checks before the coupon: the note exists, its operation type prints
  // coupons and it is not confirmed yet. Raises with the message.
  static void ValidaNotaCupom(TDmTSI& dm, qint64 nuNota);
};

class TModeloMenu;
namespace pos {
// "Ponto de Venda" > "Cupom Fiscal da Nota".
void RegistraTelaCupomNota(TModeloMenu& modelo);
}  // namespace pos

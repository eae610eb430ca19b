#pragma once
// "Convênio Rududo": the customer of a sale identified by the card of the
// health-plan agreement, swiped through a reader that types its track into
// the memo, or by the 17-character code typed in. "&Venda a Prazo" closes
// with the partner as an agreement sale, "&Outras" with the partner alone.
#include <functional>

#include "base/TovOkCan.h"

class QLineEdit;
class QPlainTextEdit;
class TDmTSI;

class TfrmConvenioRududo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConvenioRududo(TDmTSI& dm, QWidget* parent = nullptr);

  QPlainTextEdit* memLeitura = nullptr;  // "Leitura do Cartão:"
  QLineEdit* edtCodigo = nullptr;        // "Código Rududo:"
  QPushButton* btnSemConvenio = nullptr;  // "&Outras"
  QPushButton* btnLimpar = nullptr;       // "&Ler Novamente"

  // The result: the partner (0 until a valid code was confirmed) and
  // whether the sale is on the agreement.
  int CodParc = 0;
  bool Convenio = false;

  // The code in a card track: the 17 characters after ";" when the track is
  // longer than 54 characters and its ";" comes before its "="; else empty.
  static QString CodigoDaTrilha(const QString& trilha);

  void memLeituraChange();
  void edtCodigoChange();
  void ValidaCodigo();
  void LimpaLeitura();
  void btnOKClick();
  void btnSemConvenioClick();

  // The header's call for a new sale (P or V): when the integer parameter
  // RUDUDOTNS holds a negotiation type, shows the dialog; after OK sets
  // codParc to the partner found and, for "&Venda a Prazo", codTipVenda to
  // RUDUDOTNS (left as it was for "&Outras"), and returns true. False, with
  // both left alone, without the parameter or when cancelled.
  static bool InformaConvenio(TDmTSI& dm, int& codParc, int& codTipVenda, QWidget* parent = nullptr);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmConvenioRududo&)> ExecutaModal;

 private:
  TDmTSI& dm_;
};

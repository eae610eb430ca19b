#pragma once
// "Convênio Rududo": the customer of a sale identified by the card of the
// health-plan agreement, swiped through a reader that types its track into
// the memo, or by the 17-character code typed in. "&Venda a Prazo" closes
// with the partner as an agreement sale, "&Outras" with the partner alone.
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

 private:
  TDmTSI& dm_;
};

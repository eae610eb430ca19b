#pragma once
// The loyalty card as the sale screens reach it: a card identified by its
// number, or by its holder's CPF or CNPJ, its percentage and valid balance,
// and the recording of a sale's credit or consumption. The partner card
// registers the module that reads and writes the cards; the default finds
// no card.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class TdmCartaoFidelidade : public QObject {
 public:
  explicit TdmCartaoFidelidade(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("dmCartaoFidelidade"));
  }
  // The card number of the text (a card number, CPF or CNPJ); raises when
  // no valid card answers for it.
  virtual qint64 getNroCartao(const QString& texto) { IdentificaCartao(texto); return 0; }
  // The card's percentage for the text; raises as getNroCartao.
  virtual num::Decimal getPerDesc(const QString& texto) { IdentificaCartao(texto); return {}; }
  // True when the card has a balance to spend today; raises otherwise.
  virtual bool PodeUsar(qint64 nroCartao);
  // The card's balance valid today.
  virtual num::Decimal getSaldoCartao(qint64 nroCartao) { Q_UNUSED(nroCartao); return {}; }
  // Kind 1 credits the note's share of the value on the card; any other
  // kind consumes it (and credits what the balance did not cover).
  virtual void GravarCartaoFidelidade(qint64 nuNota, qint64 nroCartao, num::Decimal valor, int tipo);
  // Identifies the card of the text and keeps it for the next calls with
  // the same text.
  virtual void IdentificaCartao(const QString& texto);

  // The refusal when no card answers for the text.
  static QString SemCartao(const QString& texto);
};
using RegistroCartaoFidelidade = TRegistroServico<TdmCartaoFidelidade>;

#pragma once
// The loyalty card module: identifies a card by its number or its holder's
// CPF/CNPJ (the card found is kept for the next calls with the same text),
// reads the balance valid today, credits a sale's share on the card and
// consumes credit oldest note first; and holds the partner's statement for
// the debts sheet.
//
// The card's balance rows (TGFCFS, one per credited note) follow its
// movements (TGFCFM): a credit adds to its note's row, a consumption takes
// from the row of the note whose credit it spends. A consumption locks the
// card's row first, so that two sales never spend the same credit.
#include "base/servicos/IDmCartaoFidelidade.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TTovQuery;

class TdmCartaoFidelidadeFicha : public TdmCartaoFidelidade {
  Q_OBJECT
 public:
  explicit TdmCartaoFidelidadeFicha(TDmTSI& dm, QObject* dono = nullptr);

  qint64 getNroCartao(const QString& texto) override;
  num::Decimal getPerDesc(const QString& texto) override;
  bool PodeUsar(qint64 nroCartao) override;
  num::Decimal getSaldoCartao(qint64 nroCartao) override;
  void GravarCartaoFidelidade(qint64 nuNota, qint64 nroCartao, num::Decimal valor, int tipo) override;
  void IdentificaCartao(const QString& texto) override;

  // One credit movement of the note on the card.
  void CreditaCartao(qint64 nuNota, qint64 nroCartao, num::Decimal valor);
  // Spends the amount from the card's notes with credit left, oldest note
  // first; what no note covers stays unspent. Answers what was spent.
  num::Decimal ConsomeCartao(qint64 nuNota, qint64 nroCartao, num::Decimal valor);

  // The partner's statement: per card and credit date the pending, expired
  // and used amounts. The order is a column of the statement (else the
  // card and the date).
  void AbreExtrato(qint64 codParc, const QString& ordem = {}, bool ascendente = true);
  TTovQuery* queCartaoFidel = nullptr;  // its data source for the grids
  static QStringList ColunasExtrato();

  // The card kept (0: none) and the text it was identified from.
  qint64 NroCartao() const { return nroCartao_; }
  num::Decimal Percentual() const { return perc_; }

  // The validity of a new credit row when the card has no end date.
  static QDate ValidadeSemFim() { return QDate(2099, 12, 31); }

 private:
  QDate Hoje();
  TDmTSI& dm_;
  qint64 nroCartao_ = 0;
  num::Decimal perc_;
  QString texto_;
};

// Registers the module as the loyalty-card service (program start).
void RegistraCartaoFidelidade();

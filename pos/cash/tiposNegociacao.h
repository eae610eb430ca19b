#pragma once
// The payment-terms choice of a sale: the negotiation types valid for its
// value, the instalment value of each, the customer's credit figures and
// days in arrears, and the checks of the choice (first due date, down
// payment, credit warnings that never refuse).
#include <QDate>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

struct TTipoNegociacao {
  int codTipVenda = 0;
  int nroParcelas = 0;
  int prazoMaxPriParc = 0;
  num::Decimal percMinEntrada, taxaJuro;
};

class TTiposNegociacao {
 public:
  explicit TTiposNegociacao(TDmTSI& dm);

  // The inputs of one showing and the figures worked out from them.
  qint64 CodParc = 0, NuNota = 0;
  QDate DataReferencia;
  num::Decimal Valor, LimiteTotal, LimiteMensal;
  num::Decimal DisponivelTotal, DisponivelMensal;
  int DiasAtraso = 0;
  bool LimCredMatriz = false;
  // Steps before the dialog shows: days in arrears and available credit.
  void Carrega();
  void Limpa();

  // The list's SQL: the newest version of each active type with
  // instalments whose value range holds :VALOR.
  static QString SqlLista();
  // (1 + TAXAJURO / 100) x (value - down payment) / instalments, to the cent.
  static num::Decimal ValorParcela(const TTipoNegociacao& t, num::Decimal valor, num::Decimal entrada);
  // The checks of OK: a refusal raises; a credit warning is answered (empty:
  // none) and the choice stands.
  QString ConfereEscolha(const TTipoNegociacao& t, num::Decimal entrada, const QDate& primeiraParcela) const;

 private:
  TDmTSI& dm_;
};

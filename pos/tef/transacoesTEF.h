#pragma once
// The confirmed card sales of an unfinished coupon, kept in the TEF folder as
// "TRANSACAO.nnn" files (name=value lines "VlrPago", "NomeRede",
// "NroTransacao", "DataTransacao", "HoraTransacao"). The point-of-sale
// module cancels them one by one through this list; the window
// "Cancelamento Transação TEF" shows it.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

struct TTransacaoTEF {
  QString NOMEREDE, NROTRANSACAO, DATA, HORA;
  num::Decimal VLRPAGO;
  bool TemValor = false;  // "VlrPago" was not blank
  QString FILENAME;
  int ORDEM = 0;
};

class TListaTransacoesTEF {
 public:
  // diretorioTEF: the program's folder followed by "TEF/".
  explicit TListaTransacoesTEF(QString diretorioTEF) : dir_(std::move(diretorioTEF)) {}

  // Refills the list from the "TRANSACAO.*" files of the folder, in the
  // order of their extension read as a number. A file without "NomeRede"
  // cannot be cancelled with the manager: it goes to RedeDesconhecida, so
  // that the operator is told of it, never silently left charged.
  void CarregaTransacoes();
  // CarregaTransacoes, then whether a transaction to cancel exists (the
  // current one is the first).
  bool ExisteTransacao();
  // Deletes the file of the current (first) transaction; a file already gone
  // is no error; "Erro deletando transacao TEF [%s]" otherwise.
  void ApagaTransacao();
  // The text telling the operator of the files of an unknown network; empty
  // when there are none.
  QString AvisoRedeDesconhecida() const;

  QList<TTransacaoTEF> Transacoes;
  QList<TTransacaoTEF> RedeDesconhecida;
  const TTransacaoTEF* Atual() const { return Transacoes.isEmpty() ? nullptr : &Transacoes.first(); }
  QString DiretorioTEF() const { return dir_; }

 private:
  QString dir_;
};

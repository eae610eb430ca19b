#pragma once
// The releases of the header window's note: discount, profit and margin,
// and the commercial limits (overdue titles, blocks, credit, monthly credit,
// credit by average, payment terms). Every limit asks its liberation
// through SolicitaLiberacao, which files a request and marks the note as
// waiting when the limit is still broken. The requests waiting for a
// transaction to end and the pending mark stay on the window, where the
// posting rules and the confirmation read them. The window holds one and
// its checks call it.
#include <QString>
#include <QtGlobal>

#include "commercial/noteheader/frmResumo.h"
#include "platform/num/Decimal.h"

class TfrmAvaliador;

class TResumoLiberacoes {
 public:
  explicit TResumoLiberacoes(TfrmResumo& janela) : j_(janela) {}

  // Asks the liberation of an event of the note: a non-negative limit is a
  // maximum, a negative one a minimum of its absolute value. A released
  // value moves the limit (true); a limit still broken files a request,
  // marks the note as waiting (LiberacaoPendente) and becomes the current
  // value (false). "Solicitação de Liberação reprovada." when the first row
  // was refused.
  bool SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                         num::Decimal valorAtual, num::Decimal& limite);
  // Files a request through the note engine's request road; the request
  // dialog (which commits) waits while a transaction is open, in the
  // window's PedidosAdiados, until ArquivaPedidosAdiados runs outside it.
  void ArquivaPedido(const TfrmResumo::TPedidoLiberacao& pedido);
  // Files the requests that waited for a transaction to end, once none is
  // open.
  void ArquivaPedidosAdiados();
  // Discount, profit and margin of a sale (events 2, 21, 1, 19, 48).
  void ValidaDescontoNota();
  void ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo, num::Decimal abatimento);
  void ValidaLucroMinimo();
  void ValidaMargemMinima();
  // Overdue titles (event 8) and blocks of the partner; verificaSempre
  // re-reads the liberation of a partner already examined.
  void ValidaAtraso(bool verificaSempre);
  // Credit limit (event 3, then the monthly one, event 15), credit by
  // average of negotiations (event 26).
  void ValidaLimiteCredito();
  void ValidaCreditoMedia();
  // Payment terms of the note's titles (events 7, 5 and 6).
  void ValidaPrazos();
  // Sales that skip the credit analysis, and consumer sales.
  bool DispensaAnaliseCredito();
  bool EhVendaConsumidor();

 private:
  bool ParceiroConsumidor();  // the partner's name is "CONSUMIDOR", any case
  void ValidaLimiteCreditoMensal();
  void ValidaDescontoFormula(num::Decimal desconto, num::Decimal base);

  TfrmResumo& j_;
  TfrmAvaliador* avaliador_ = nullptr;  // made on first use, a child of the window
};

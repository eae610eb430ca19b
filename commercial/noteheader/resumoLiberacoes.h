#pragma once
// The releases of the header window's note. The checks (discount, profit
// and margin, days without buying, overdue titles and blocks, credit,
// monthly credit, credit by average, payment terms) are the note engine's
// rules (commercial/notes/regrasLiberacao.h), given the note as the window
// shows it and what the window keeps beside it (Cabecalho); every limit
// asks its liberation through SolicitaLiberacao, which files a request and
// marks the note as waiting when the limit is still broken. The requests
// waiting for a transaction to end and the pending mark stay on the window,
// where the posting rules and the confirmation read them. The window holds
// one and its checks call it.
#include <QString>
#include <QtGlobal>

#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/regrasLiberacao.h"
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
  // What the release rules read beside the note: the window's parameters,
  // its row's state, its values and modules; notices shown by the platform.
  regrasLiberacao::TCabecalhoLiberacao Cabecalho();
  // Discount, profit and margin of a sale (events 2, 21, 1, 19, 48).
  void ValidaDescontoNota();
  void ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo, num::Decimal abatimento);
  void ValidaLucroMinimo();
  void ValidaMargemMinima();
  // Days without buying (event 9).
  void VerificaDiasSemNegociar(qint64 codParc, bool posting);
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
  TfrmResumo& j_;
  TfrmAvaliador* avaliador_ = nullptr;  // made on first use, a child of the window
};

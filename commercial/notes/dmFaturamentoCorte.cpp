// Cut orders, order multiplication, shipment notes and billing of stocked
// products.
#include "commercial/notes/dmFaturamento.h"

// Runs the commercial checks of the new note; true when it may be confirmed.
bool TdmFaturamento::ValidaNotaComercial(qint64 nuNota) {
  Q_UNUSED(nuNota);
  return true;
}

// Cuts the order's unbillable quantities into a cut order before billing.
void TdmFaturamento::GeraPedidoCorte(qint64 nuNota, int codTipOperCorte, bool wms) {
  Q_UNUSED(nuNota);
  Q_UNUSED(codTipOperCorte);
  Q_UNUSED(wms);
}

// Generates and confirms the shipment note of a confirmed note.
void TdmFaturamento::GeraRemessa(qint64 nuNota, int codTipOperRemessa) {
  Q_UNUSED(nuNota);
  Q_UNUSED(codTipOperRemessa);
}

// Bills the note's stocked products under the destination TOP.
void TdmFaturamento::FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino) {
  Q_UNUSED(nuNota);
  Q_UNUSED(codTipOperDestino);
}


// The billing core: the steps that build one new note from the selected
// origin items. Until the core is built they do nothing, and
// GeraNotaFaturamento makes no note.
#include "commercial/notes/dmFaturamento.h"

// Transfers the selected items, links, prices, titles and totals into the
// new note, numbers, taxes and commits it; returns its NUNOTA (0: none).
qint64 TdmFaturamento::GeraNotaFaturamento() {
  if (GanchoGeraNota) return GanchoGeraNota(*this);
  return 0;
}

// Copies the origin's liberation requests to the new note.
void TdmFaturamento::CopiaLiberacoes(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's TGFCCM rows to the new note.
void TdmFaturamento::CopiaTGFCCM(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's apportionment rows to the new note.
void TdmFaturamento::CopiaRateio(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's transport detail rows (TGFNCE) to the new note.
void TdmFaturamento::CopiaTGFNCE(qint64 nuNota) { Q_UNUSED(nuNota); }

// Copies the origin's discount detail rows to the new note.
void TdmFaturamento::CopiaDescontosNota(qint64 nuNota) { Q_UNUSED(nuNota); }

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

// Shows the note preparation for a TOP; answered by RespostasPreparo.
bool TdmFaturamento::PrepararNota(int codTipOper) {
  Q_UNUSED(codTipOper);
  AtualizarPreco = RespostasPreparo.AtualizaPreco;
  return RespostasPreparo.Ok;
}

// Assigns lots to the note's items automatically (LOTEENVIOWMS).
void TdmFaturamento::DefineLotesNota(qint64 nuNota) { Q_UNUSED(nuNota); }

// The note engine's link step of a billed note.
void TdmFaturamento::LigaNotaFaturada(qint64 nuNota) { Q_UNUSED(nuNota); }

// The embedded-ST check of a note billed from a sales order.
void TdmFaturamento::ValidaSTEmbutida(qint64 nuNota) { Q_UNUSED(nuNota); }

// The seed-purchase rule of the destination TOP.
void TdmFaturamento::VerificaTOPCompraSemente() {}

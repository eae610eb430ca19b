// The note preparation dialog.
#include "commercial/notes/dmFaturamento.h"

// Shows the note preparation for a TOP; answered by RespostasPreparo.
bool TdmFaturamento::PrepararNota(int codTipOper) {
  Q_UNUSED(codTipOper);
  AtualizarPreco = RespostasPreparo.AtualizaPreco;
  return RespostasPreparo.Ok;
}


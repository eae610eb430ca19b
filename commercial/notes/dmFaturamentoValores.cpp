#include "commercial/notes/dmFaturamento.h"

bool TdmFaturamento::AtualizaPrecoItem(bool& recalculaDesconto) {
  recalculaDesconto = false;
  return false;
}
void TdmFaturamento::ProporcionalizaValores(double, double) {}
void TdmFaturamento::SomaValoresFlex(double& d, double& s, double& b) { d = s = b = 0; }
void TdmFaturamento::CalcularDescPeDaNota(double, double, double, double) {}
void TdmFaturamento::RecalculaTotais() {}

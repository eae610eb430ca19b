/*
 * Rounds tax amounts through their decimal text and resets the tax record between uses.
 */
#include "pricing/dadosImposto.h"

#include "base/DmTSI.h"
#include "platform/os/Regional.h"

double ArredondaImposto(double x) {
  return os::StrToFloat(os::FormatFloat(QStringLiteral("########0.000000000"), x + 1e-10));
}

TDadosImposto::TDadosImposto(const TDmTSI& dm) : arredonda_(!dm.BancoOracle && !dm.BancoInterbase) {}

void TDadosImposto::Limpa() {
  // Both are saved first because assigning a fresh record overwrites every field.
  const QString comIVA = ComIVA;
  const bool arredonda = arredonda_;
  *this = TDadosImposto(arredonda);
  ComIVA = comIVA;
}

// Fiscal coupons are printed by the point-of-sale module only: the document
// printing hands a retail note to the station's started module and refuses
// without one.
#include "base/servicos/IDmEcfVex.h"
#include "platform/Exception.h"
#include "print/frmFuncoesImpressao.h"

void RecusaImpressaoCupom(qint64 nuNota, TdmEcfVex* moduloFiscal) {
  Q_UNUSED(nuNota);
  Q_UNUSED(moduloFiscal);
  throw Exception(QStringLiteral("Cupom Fiscal só pode ser impresso pelo Vendilo."));
}

void ImprimeCupomFiscal(qint64 nuNota, TdmEcfVex* moduloFiscal) {
  if (!moduloFiscal || !moduloFiscal->Inicializado) RecusaImpressaoCupom(nuNota, moduloFiscal);
  moduloFiscal->ImprimeCupomNota(nuNota);
}

// Fiscal coupons are printed by the point-of-sale module only; the template
// printer's entry for them refuses at once.
#include "platform/Exception.h"
#include "print/frmFuncoesImpressao.h"

void RecusaImpressaoCupom(qint64 nuNota, TdmEcfVex* moduloFiscal) {
  Q_UNUSED(nuNota);
  Q_UNUSED(moduloFiscal);
  throw Exception(QStringLiteral("Cupom Fiscal só pode ser impresso pelo Vendilo."));
}

// The groups of the document's tail (totals, transport, billing,
// additional information, export) and the item detail groups (import
// declarations, order reference, vehicles, medicines, fuels, the item's
// additional information). Each answers empty until it is built; the
// document is complete around them.
#include "fiscal/nfe/dmNFEFiscal.h"

QString TdmNFEFiscal::GeraTotal() { return QString(); }
QString TdmNFEFiscal::GeraTransp() { return QString(); }
QString TdmNFEFiscal::GeraCobr() { return QString(); }
QString TdmNFEFiscal::GeraInfAdic() { return QString(); }
QString TdmNFEFiscal::GeraExporta() { return QString(); }
QString TdmNFEFiscal::GeraDI() { return QString(); }
QString TdmNFEFiscal::GeraPedidoItem() { return QString(); }
QString TdmNFEFiscal::GeraVeicProd() { return QString(); }
QString TdmNFEFiscal::GeraMed() { return QString(); }
QString TdmNFEFiscal::GeraComb() { return QString(); }
QString TdmNFEFiscal::GeraInfAdProd() { return QString(); }

#include "base/DmTSI.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"

void TDmEstComercial::CriaConsultasEstoque() {}

qint64 TDmEstComercial::SaldoEstoqueData(int codEmp, int codLocal, const QString& statusLote, const QString& controle,
                                         int codParc, int codProd) {
  return TDmEst::SaldoEstoqueData(codEmp, codLocal, statusLote, controle, codParc, codProd);
}
double TDmEstComercial::MovimentoEstoquePeriodo(int codEmp, int codLocal, const QString& tipMovs,
                                                const QString& controle, const QString& tipo, int codParc,
                                                int codProd) {
  return TDmEst::MovimentoEstoquePeriodo(codEmp, codLocal, tipMovs, controle, tipo, codParc, codProd);
}
qint64 TDmEstComercial::ValorImpostoNota(int codImp, const QString& tipo) {
  return TDmEst::ValorImpostoNota(codImp, tipo);
}
QString TDmEstComercial::DescrControleLente(int codProd, const QString& controle) {
  return TDmEst::DescrControleLente(codProd, controle);
}

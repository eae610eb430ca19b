#include "base/DmTSI.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"

void TDmEstComercial::CriaConsultasPrecos() {}

std::optional<int> TDmEstComercial::VersaoTabelaPreco(int codTab, TDateTime data) { return NuTabVigente(codTab, data); }
std::optional<int> TDmEstComercial::NuTabVigente(int codTab, TDateTime data) {
  return TDmEst::VersaoTabelaPreco(codTab, data);
}
double TDmEstComercial::PrecoTabelaPadrao(int codProd, int codLocal, const QString& campo, const QString& controle,
                                          TDateTime data) {
  Q_UNUSED(campo);
  return PrecoTabelaPadrao(codProd, codLocal, static_cast<db::Field*>(nullptr), controle, data);
}
double TDmEstComercial::PrecoTabelaPadrao(int codProd, int codLocal, db::Field* campoNuTab, const QString& controle,
                                          TDateTime data) {
  Q_UNUSED(campoNuTab);
  return TDmEst::PrecoTabelaPadrao(codProd, codLocal, QString(), controle, data);
}
double TDmEstComercial::ObtemPreco(int nuTab, int codProd, const QString& controle, TDateTime data, int codLocal) {
  return TDmEst::ObtemPreco(nuTab, codProd, controle, data, codLocal);
}
double TDmEstComercial::CotacaoMoeda(int codMoeda, TDateTime data) { return TDmEst::CotacaoMoeda(codMoeda, data); }
double TDmEstComercial::AtualizaValorMoeda(int codMoeda, TDateTime dataAlvo, TDateTime dataOrigem, double valor) {
  return TDmEst::AtualizaValorMoeda(codMoeda, dataAlvo, dataOrigem, valor);
}
int TDmEstComercial::PrazoMedio(qint64 nuNota) { return TDmEst::PrazoMedio(nuNota); }
QList<TDmEst::TAliquotaInterna> TDmEstComercial::AbreAliquotaInterna(const QString& uf, int codProd, int codCid,
                                                                      int codGrupoProd) {
  return TDmEst::AbreAliquotaInterna(uf, codProd, codCid, codGrupoProd);
}
std::optional<TUnidadeAlternativa> TDmEstComercial::LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                                              const QString& controle) {
  return TDmEst::LocalizaVolumeAlternativo(codProd, codVol, controle);
}
QString TDmEstComercial::UnidadeProduto(int codProd) { return TDmEst::UnidadeProduto(codProd); }
std::optional<TVolumeAlternativo> TDmEstComercial::PrimeiroVolumeAlternativo(int codProd) {
  return TDmEst::PrimeiroVolumeAlternativo(codProd);
}
